/*
 * Fetches an object's links through a server calculation and turns each into a menu action that
 * can later be taken apart again. readObjectLinks runs the calculation, orders the answer by link
 * text and hands decoded pairs to the caller's callback. The callers pass those pairs to
 * makeLinkEntry, and linkEntryParts recovers target and key when the action fires.
 */
#include "ObjectLinks.h"

#include "CTavViewHtml.h"

#include <CTavCliSes.h>
#include <CTavToolObject.h>
#include <TavMdx.h>

#include <QAction>
#include <QTextCodec>
#include <QVariant>

#include <cstring>

namespace {

// Written by makeLinkEntry and read back by linkEntryParts, so both must use the same names.
const char* const kLinkTargetProperty = "linkTarget";
const char* const kLinkKeyProperty = "linkKey";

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

int readObjectLinks(CTavViewHtml* mod, const QString& key, int limit,
                    const std::function<void(const QString& text, const QString& target)>& take)
{
    CTavCliSes* ses = mod->session();
    QTextCodec* codec = ses ? ses->codec() : nullptr;
    // Without a session codec the key goes out as UTF-8, the same fallback decodeWith uses for the
    // reply.
    const QByteArray encodedKey = codec ? codec->fromUnicode(key) : key.toUtf8();

    CTavToolCalcExec tool(mod);
    tool.m_calcName = "SrvReq_ObjectForms";
    CVarSetArr(&tool.m_input, 1);
    if (tool.m_input.type == CVAR_ARR && tool.m_input.arr.count == 1)
        CVarSetStr(&tool.m_input.arr.ptr[0], encodedKey.constData(), encodedKey.size());
    tool.Perform(false);
    if (tool.m_state != CTavToolObject::Success)
        return -1;

    // An answer that is not a table of at least three fields holds no links.
    const MDAHandle table = tool.m_result.type == CVAR_TABLE ? tool.m_result.table : nullptr;
    const MDXFld* textField = table && MDAFldCount(table) >= 3 ? MDRFldByNum(table, 2) : nullptr;
    if (!textField)
        return 0;
    MDXKeyDef def;
    std::strncpy(def.fields, textField->name, MDX_KEYDEF_TEXT_MAX);
    def.opt = 0;
    MDAKeyAdd(table, 1, &def);
    // The new key goes in behind the existing ones, so deleting from the front leaves it alone as
    // key 0: with two old keys, three become one after two deletions.
    while (MDAKeyCount(table) > 1)
        MDAKeyDel(table, 0);

    const int count = MDAKeyCount(table) > 0 ? MDARecCount(table, 0) : 0;
    // With 45 records and a limit of 30, 30 are taken but 45 is returned, which tells the caller
    // that more exist.
    const int read = limit < 0 ? count : qMin(count, limit);
    for (int i = 0; i < read; ++i) {
        const MDXRec* rec = MDARec(table, 0, i);
        take(decodeWith(codec, fieldText(table, rec, 2)), decodeWith(codec, fieldText(table, rec, 1)));
    }
    // Leaving destroys the tool, and with it the answer table.
    return count;
}

QAction* makeLinkEntry(QObject* parent, const QString& text, const QString& target, const QString& key,
                       const QObject* receiver, const char* member)
{
    auto* action = new QAction(text, parent);
    QObject::connect(action, SIGNAL(triggered()), receiver, member);
    // Both values are filled in by one arg call, so a "%2" inside the target stays as it is.
    action->setData(QString("%1,%2").arg(target, key));
    action->setProperty(kLinkTargetProperty, target);
    action->setProperty(kLinkKeyProperty, key);
    return action;
}

bool linkEntryParts(const QAction* action, QString* target, QString* key)
{
    const QVariant t = action->property(kLinkTargetProperty);
    const QVariant k = action->property(kLinkKeyProperty);
    // An action without these properties yields invalid variants and fails here, leaving the
    // outputs untouched.
    if (t.type() != QVariant::String || k.type() != QVariant::String)
        return false;
    *target = t.toString();
    *key = k.toString();
    return true;
}
