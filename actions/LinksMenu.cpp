#include "CTavViewHtml.h"

#include "TavGuard.h"

#include <CTavCliSes.h>
#include <CTavToolObject.h>
#include <TavMdx.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QTextCodec>
#include <QVariant>

#include <cstring>

namespace {

// Target and key travel apart from the entry's data text, so that a comma
// in either cannot change the command.
const char* const kLinkTargetProperty = "linkTarget";
const char* const kLinkKeyProperty = "linkKey";

QByteArray encodeWith(QTextCodec* codec, const QString& text)
{
    return codec ? codec->fromUnicode(text) : text.toUtf8();
}

QString decodeWith(QTextCodec* codec, const char* bytes)
{
    if (!bytes)
        return QString();
    return codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
}

// Field num of the record as text; a field that is absent or has no value
// reads as empty.
const char* fieldText(MDAHandle table, const MDXRec* rec, int num)
{
    const char* text = nullptr;
    if (MDRGetTextPtr(MDRFldByNum(table, num), rec, &text) != MDX_OK)
        return nullptr;
    return text;
}

} // namespace

bool CTavViewHtml::CreateLinkMenu(const QString& key, QMenu* menu, const QObject* receiver, const char* member)
{
    m_linksMenu = new QMenu(QStringLiteral("Ссылки"), menu);
    menu->addMenu(m_linksMenu);

    CTavCliSes* ses = session();
    QTextCodec* codec = ses ? ses->codec() : nullptr;
    const QByteArray encodedKey = encodeWith(codec, key);

    CTavToolCalcExec tool(this);
    tool.m_calcName = "SrvReq_ObjectForms";
    CVarSetArr(&tool.m_input, 1);
    if (tool.m_input.type == CVAR_ARR && tool.m_input.arr.count == 1)
        CVarSetStr(&tool.m_input.arr.ptr[0], encodedKey.constData(), encodedKey.size());
    tool.Perform(false);

    if (tool.m_state != CTavToolObject::Success) {
        m_linksMenu->setEnabled(false);
        return false;
    }

    // An answer that is not a table of at least three fields holds no links.
    const MDAHandle table = tool.m_result.type == CVAR_TABLE ? tool.m_result.table : nullptr;
    const MDXFld* textField = table && MDAFldCount(table) >= 3 ? MDRFldByNum(table, 2) : nullptr;
    if (textField) {
        MDXKeyDef def;
        std::strncpy(def.fields, textField->name, MDX_KEYDEF_TEXT_MAX);
        def.opt = 0;
        MDAKeyAdd(table, 1, &def);
        while (MDAKeyCount(table) > 1)
            MDAKeyDel(table, 0);

        const int count = MDAKeyCount(table) > 0 ? MDARecCount(table, 0) : 0;
        for (int i = 0; i < count; ++i) {
            const MDXRec* rec = MDARec(table, 0, i);
            const QString text = decodeWith(codec, fieldText(table, rec, 2));
            const QString target = decodeWith(codec, fieldText(table, rec, 1));
            QAction* action = m_linksMenu->addAction(text);
            connect(action, SIGNAL(triggered()), receiver, member);
            action->setData(QString("%1,%2").arg(target, key));
            action->setProperty(kLinkTargetProperty, target);
            action->setProperty(kLinkKeyProperty, key);
        }
    }

    if (m_linksMenu->actions().isEmpty())
        m_linksMenu->setEnabled(false);
    return true;
}

void CTavViewHtml::OnLinksAction()
{
    tavGuard(this, "CTavViewHtml::OnLinksAction", [&] {
        if (!m_linksMenu)
            return;
        QObject* from = sender();
        if (!from || std::strcmp(from->metaObject()->className(), "QAction") != 0)
            return;
        const QAction* action = static_cast<QAction*>(from);
        if (action->data().type() != QVariant::String)
            return;
        const QVariant target = action->property(kLinkTargetProperty);
        const QVariant key = action->property(kLinkKeyProperty);
        if (target.type() != QVariant::String || key.type() != QVariant::String)
            return;

        CTavCliSes* ses = session();
        QTextCodec* codec = ses ? ses->codec() : nullptr;
        const QByteArray command = encodeWith(codec, target.toString()) + ";object=" + encodeWith(codec, key.toString());

        TavRunRequest request;
        request.flag = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier) ? 1 : 0;
        request.kind = "RUN_FILE";
        request.text = command.constData();
        doCall(TAV_CALL_RUN, &request);
    });
}
