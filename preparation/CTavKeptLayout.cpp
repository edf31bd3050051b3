#include "CTavKeptLayout.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTimer>

#include <utility>

#ifdef TAV_KEPT_LAYOUT_QT_VERSION
#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qtextdocument_p.h>
#include <QtGui/private/qtextdocumentlayout_p.h>
#include <QtGui/private/qtextengine_p.h>
#include <QTextBlock>
#include <QTextLayout>
#include <cstring>
#endif

namespace {

QAtomicInt g_enabled{1};
QAtomicInt g_skipped{0};
QAtomicInt g_deferred{0};

#ifdef TAV_KEPT_LAYOUT_QT_VERSION

class KeptLayout : public QTextDocumentLayout {
public:
    explicit KeptLayout(QTextDocument* doc)
        : QTextDocumentLayout(doc)
    {
    }

    void keep(const QSizeF& pageSize, int length)
    {
        m_keep = true;
        m_pageSize = pageSize;
        m_length = length;
    }
    void forget() { m_keep = false; }

    void deferRelayouts(qint64 costNs, CTavKeptLayout::RelayoutFn wanted)
    {
        m_costNs = costNs;
        m_laidLength = document()->characterCount();
        m_wanted = std::move(wanted);
    }
    void stopDeferring()
    {
        m_wanted = nullptr;
        m_deferred = false;
    }
    bool deferred() const { return m_deferred; }

protected:
    void documentChanged(int from, int oldLength, int length) override
    {
        QTextDocument* doc = document();
        const bool whole = from == 0 && oldLength == 0 && length == doc->characterCount();
        // Only the one whole-document call that re-applying the same page
        // size makes; any other change (an edit, a new width) is laid out.
        if (m_keep) {
            m_keep = false;
            if (whole && length == m_length && doc->pageSize() == m_pageSize) {
                g_skipped.fetchAndAddRelaxed(1);
                return;
            }
        }
        if (m_wanted) {
            // A new width, font or text option of the text as it was laid
            // out: the layout shown stays until the one made elsewhere
            // replaces the document.
            if (whole && length == m_laidLength && m_costNs >= CTavKeptLayout::kDeferCostNs) {
                m_deferred = true;
                g_deferred.fetchAndAddRelaxed(1);
                const CTavKeptLayout::RelayoutFn wanted = m_wanted;
                wanted();
                return;
            }
            // An edit: from here on it is laid out here, as the text it
            // was made from is no longer what it shows; a change deferred
            // so far is laid out with it.
            const bool wasDeferred = m_deferred;
            stopDeferring();
            if (wasDeferred) {
                // Laid out whole once the edit is through, as any change
                // of the text is (the view follows that road).
                QTimer::singleShot(0, this, [this] {
                    QTextDocument* edited = document();
                    edited->markContentsDirty(0, edited->characterCount());
                });
            }
        }
        QTextDocumentLayout::documentChanged(from, oldLength, length);
    }

private:
    bool m_keep = false;
    QSizeF m_pageSize;
    int m_length = 0;
    CTavKeptLayout::RelayoutFn m_wanted;
    qint64 m_costNs = 0;
    int m_laidLength = 0;
    bool m_deferred = false;
};

KeptLayout* keptLayoutOf(QTextDocument* doc)
{
    return doc ? dynamic_cast<KeptLayout*>(doc->documentLayout()) : nullptr;
}

#endif

} // namespace

bool CTavKeptLayout::available()
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    // The private class's layout is that of the exact version it was built with.
    static const bool sameToolkit = std::strcmp(qVersion(), TAV_KEPT_LAYOUT_QT_VERSION) == 0;
    return sameToolkit && g_enabled.loadRelaxed() != 0;
#else
    return false;
#endif
}

void CTavKeptLayout::setEnabled(bool enabled)
{
    g_enabled.storeRelaxed(enabled ? 1 : 0);
}

bool CTavKeptLayout::install(QTextDocument* doc)
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    if (!doc || !available())
        return false;
    doc->setDocumentLayout(new KeptLayout(doc));
    return true;
#else
    Q_UNUSED(doc);
    return false;
#endif
}

bool CTavKeptLayout::keepNextRelayout(QTextDocument* doc, const QSizeF& pageSize)
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    KeptLayout* layout = keptLayoutOf(doc);
    if (!layout)
        return false;
    layout->keep(pageSize, doc->characterCount());
    return true;
#else
    Q_UNUSED(doc);
    Q_UNUSED(pageSize);
    return false;
#endif
}

bool CTavKeptLayout::isLaidOutWhole(QTextDocument* doc)
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    const auto* layout = doc ? qobject_cast<const QTextDocumentLayout*>(doc->documentLayout()) : nullptr;
    return layout && layout->layoutStatus() == 100;
#else
    Q_UNUSED(doc);
    return false;
#endif
}

void CTavKeptLayout::forget(QTextDocument* doc)
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    if (KeptLayout* layout = keptLayoutOf(doc))
        layout->forget();
#else
    Q_UNUSED(doc);
#endif
}

void CTavKeptLayout::releaseFontEngines(QTextDocument* doc)
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    if (!doc)
        return;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (QTextLayout* layout = block.layout())
            layout->engine()->resetFontEngineCache();
    }
#else
    Q_UNUSED(doc);
#endif
}

QTextBlock CTavKeptLayout::releaseBlockLayouts(QTextDocument* doc, const QTextBlock& from, int budgetUs)
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    static const bool sameToolkit = std::strcmp(qVersion(), TAV_KEPT_LAYOUT_QT_VERSION) == 0;
    QTextDocumentPrivate* priv = doc ? doc->docHandle() : nullptr;
    if (!sameToolkit || !priv)
        return QTextBlock();
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = from;
    for (int n = 0; block.isValid(); ++n) {
        // The block's own data: its layout (and user data, none here) go,
        // as the document's end would take them; a later look makes anew.
        priv->blockMap().fragment(block.fragmentIndex())->free();
        block = block.next();
        if ((n & 255) == 255 && clock.nsecsElapsed() > qint64(budgetUs) * 1000)
            break;
    }
    return block;
#else
    Q_UNUSED(doc);
    Q_UNUSED(from);
    Q_UNUSED(budgetUs);
    return QTextBlock();
#endif
}

bool CTavKeptLayout::deferRelayouts(QTextDocument* doc, qint64 costNs, RelayoutFn wanted)
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    KeptLayout* layout = keptLayoutOf(doc);
    if (!layout)
        return false;
    layout->deferRelayouts(costNs, std::move(wanted));
    return true;
#else
    Q_UNUSED(doc);
    Q_UNUSED(costNs);
    Q_UNUSED(wanted);
    return false;
#endif
}

void CTavKeptLayout::stopDeferring(QTextDocument* doc)
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    if (KeptLayout* layout = keptLayoutOf(doc))
        layout->stopDeferring();
#else
    Q_UNUSED(doc);
#endif
}

bool CTavKeptLayout::isDeferring(QTextDocument* doc)
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    const KeptLayout* layout = keptLayoutOf(doc);
    return layout && layout->deferred();
#else
    Q_UNUSED(doc);
    return false;
#endif
}

int CTavKeptLayout::deferredRelayouts()
{
    return g_deferred.loadRelaxed();
}

int CTavKeptLayout::defaultDpiX()
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    return qt_defaultDpiX();
#else
    return 0;
#endif
}

int CTavKeptLayout::defaultDpiY()
{
#ifdef TAV_KEPT_LAYOUT_QT_VERSION
    return qt_defaultDpiY();
#else
    return 0;
#endif
}

int CTavKeptLayout::skippedRelayouts()
{
    return g_skipped.loadRelaxed();
}
