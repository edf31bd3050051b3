#include "CPopKeyLinkPassport.h"

#include "CPopupDragMover.h"
#include "CTavHintBounds.h"
#include "KeyLink.h"
#include "TavGuard.h"

#include <CLiteModel.h>
#include <CTavCliAbo.h>
#include <CTavCliMod.h>
#include <CTavToolObject.h>

#include <QCloseEvent>
#include <QDomElement>
#include <QHideEvent>
#include <QXmlStreamReader>

#include <string>

namespace {

// A hint is server data. It is read only within the bounds (size, elements,
// attributes per element, nesting) and without a DTD (nothing declared that
// a reader would expand); the bounds are checked in one linear pass before
// any reader sees the bytes. Beyond them it counts as unreadable.
bool parseHint(const QByteArray& bytes, QDomDocument& doc)
{
    if (CTavHintBounds::check(bytes) != CTavHintBounds::Within)
        return false;
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    return doc.setContent(&reader, false);
}

// The keys whose model records the passport needs: the "KeyLink" of the
// element and, below an element that has one, of its child elements by the
// same rule. A first child element "Containers" is cut off before the walk
// descends. Walked with an explicit stack (children pushed last first, so
// the order is that of a depth-first walk from the first child on).
void collectKeys(const QDomElement& start, QSet<QString>& keys)
{
    const QString keyAttr = QStringLiteral("KeyLink");
    QVector<QDomElement> pending;
    pending.append(start);
    while (!pending.isEmpty()) {
        QDomElement element = pending.takeLast();
        if (element.isNull() || !element.hasAttribute(keyAttr))
            continue;
        // A key beyond the bound names nothing and is not asked for; the
        // walk goes on below it all the same.
        const QString key = element.attribute(keyAttr, QString(""));
        if (keyWithinBounds(key))
            keys.insert(key);

        const QDomElement first = element.firstChildElement();
        if (!first.isNull() && first.tagName() == QLatin1String("Containers")) {
            QDomNode removed = element.removeChild(first);
            removed.clear();
        }
        for (QDomElement child = element.lastChildElement(); !child.isNull(); child = child.previousSiblingElement())
            pending.append(child);
    }
}

CTavCliMod* ownerModule(QWidget* popup)
{
    return qobject_cast<CTavCliMod*>(popup->parentWidget());
}

} // namespace

CPopKeyLinkPassport::CPopKeyLinkPassport(QWidget* parent) : CPopTemplate(parent, -1)
{
    setupUi(this);
    m_passport.BindModelsTabWidg(tabWidget, nullptr);
    // No title bar: its margins and the strip beside the tabs move it.
    new CPopupDragMover(this, {this, tabWidget});
}

CPopKeyLinkPassport::~CPopKeyLinkPassport()
{
    Clear();
}

void CPopKeyLinkPassport::Clear()
{
    if (m_model) {
        delete m_model;
        m_model = nullptr;
    }
}

bool CPopKeyLinkPassport::HasKey(const char* key) const
{
    if (!m_model)
        return false;
    TModelRecord found[3];
    return m_model->GetRecordsByKey(std::string(key ? key : ""), found, 3) != 0;
}

void CPopKeyLinkPassport::LoadData(QString key, bool measurement)
{
    Clear();
    // A key beyond the bound is not sent: as for a failed hint request.
    if (!keyWithinBounds(key))
        return;
    CTavCliMod* owner = ownerModule(this);

    CTavToolObjectHint hintTool(owner);
    hintTool.setObjectName(QStringLiteral("ObjectHint"));
    hintTool.m_args.append(key.toUtf8());
    hintTool.Perform(false);
    if (hintTool.m_state != CTavToolObject::Success)
        return;

    // Parsed aside, so that an ill-formed hint leaves the last good one.
    QDomDocument doc(QStringLiteral("doc"));
    if (!parseHint(hintTool.m_answer, doc))
        return;
    m_hintDoc = doc;
    m_hintData = hintTool.m_answer;
    m_hintNodes = m_hintDoc.firstChildElement().childNodes();

    CToolLiteModel modelTool(owner);
    modelTool.setObjectName(QStringLiteral("LiteModel"));
    for (int i = 0; i < m_hintNodes.count(); ++i)
        collectKeys(m_hintNodes.at(i).toElement(), modelTool.m_keys);
    modelTool.Perform(false);
    if (modelTool.m_state != CTavToolObject::Success)
        return;

    delete m_model;
    m_model = modelTool.m_model;
    modelTool.m_model = nullptr;

    // data() detaches: the passport gets bytes of m_hintData's own.
    char* hint = measurement ? m_hintData.data() : nullptr;
    CTavCliSes* ses = owner && owner->m_abo ? owner->m_abo->Ses() : nullptr;
    m_passport.SetObject(QString::fromUtf8(key.toUtf8().constData()), m_model, ses, hint, nullptr, false, false);
}

void CPopKeyLinkPassport::slot_ButtonClicked()
{
    tavGuard(ownerModule(this), "CPopKeyLinkPassport::slot_ButtonClicked", [&] {
        emit signalTavCliWidgetClosed(this, m_tag);
        hide();
    });
}

void CPopKeyLinkPassport::closeEvent(QCloseEvent* e)
{
    tavGuard(ownerModule(this), "CPopKeyLinkPassport::closeEvent", [&] {
        emit signalTavCliWidgetClosed(this, m_tag);
        QWidget::closeEvent(e);
    });
}

void CPopKeyLinkPassport::hideEvent(QHideEvent* e)
{
    tavGuard(ownerModule(this), "CPopKeyLinkPassport::hideEvent", [&] {
        CPopTemplate::hideEvent(e);
        Clear();
    });
}
