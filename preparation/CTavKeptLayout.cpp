#include "CTavKeptLayout.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QTextDocument>

#ifdef TAV_KEPT_LAYOUT_QT_VERSION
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

protected:
    void documentChanged(int from, int oldLength, int length) override
    {
        // Only the one whole-document call that re-applying the same page
        // size makes; any other change (an edit, a new width) is laid out.
        if (m_keep) {
            m_keep = false;
            const QTextDocument* doc = document();
            if (from == 0 && oldLength == 0 && length == m_length && doc->characterCount() == m_length
                && doc->pageSize() == m_pageSize) {
                g_skipped.fetchAndAddRelaxed(1);
                return;
            }
        }
        QTextDocumentLayout::documentChanged(from, oldLength, length);
    }

private:
    bool m_keep = false;
    QSizeF m_pageSize;
    int m_length = 0;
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

int CTavKeptLayout::skippedRelayouts()
{
    return g_skipped.loadRelaxed();
}
