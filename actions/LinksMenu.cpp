#include "CTavViewHtml.h"

#include "KeyLink.h"
#include "TavGuard.h"

#include <CTavCliSes.h>
#include <CTavToolObject.h>
#include <TavMdx.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QTextCodec>
#include <QVariant>

#include <algorithm>
#include <cstring>

namespace {

// A links submenu is read by eye; real objects have a few links. A long
// menu is laid out in columns side by side, and past a few dozen entries
// they grow wider than the screen: the entries beyond, and the last one
// that says what is missing, would fall off it (each entry also costs the
// right-click an action and a connection). This many, with the last entry,
// take at most two columns on an 800 x 600 screen. The rest is only
// counted, in one last entry that cannot be chosen.
constexpr int kMaxLinkEntries = 30;

// "… ещё 1 ссылка не показана", "… ещё 3 ссылки не показаны",
// "… ещё 99 970 ссылок не показаны".
QString omittedLinksText(int count)
{
    const int mod10 = count % 10;
    const int mod100 = count % 100;
    QString words;
    if (mod10 == 1 && mod100 != 11)
        words = QStringLiteral("ссылка не показана");
    else if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14))
        words = QStringLiteral("ссылки не показаны");
    else
        words = QStringLiteral("ссылок не показаны");
    QString digits = QString::number(count);
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x00A0));   // groups of thousands, kept on one line
    return QStringLiteral("… ещё %1 %2").arg(digits, words);
}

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

    // A key beyond the bound is not sent: the submenu stays as for a failed
    // calculation.
    if (!keyWithinBounds(key)) {
        m_linksMenu->setEnabled(false);
        return false;
    }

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
        const int shown = std::min(count, kMaxLinkEntries);
        for (int i = 0; i < shown; ++i) {
            const MDXRec* rec = MDARec(table, 0, i);
            const QString text = decodeWith(codec, fieldText(table, rec, 2));
            const QString target = decodeWith(codec, fieldText(table, rec, 1));
            QAction* action = m_linksMenu->addAction(text);
            connect(action, SIGNAL(triggered()), receiver, member);
            action->setData(QString("%1,%2").arg(target, key));
            action->setProperty(kLinkTargetProperty, target);
            action->setProperty(kLinkKeyProperty, key);
        }
        if (count > shown) {
            QAction* rest = m_linksMenu->addAction(omittedLinksText(count - shown));
            rest->setObjectName(QStringLiteral("omittedLinks"));
            rest->setEnabled(false);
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
