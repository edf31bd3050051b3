#include "ModelLookup.h"

#include "CTavViewHtml.h"
#include "KeyLink.h"

#include <CLiteModel.h>
#include <CTavCliSes.h>
#include <CTavToolObject.h>

#include <QByteArray>
#include <QTextCodec>

#include <cstring>

namespace {

const char* const kEquipmentParent = "$Tbl_Equipment";

// Gives the table exactly the two keys first and second, in this order,
// whatever keys it had: new keys go to the end, deleting key 0 shifts the
// rest down.
void setTwoKeys(CModelTable* table, const char* first, const char* second)
{
    if (!table)
        return;
    MDAHandle h = table->m_arr.m_h;
    MDXKeyDef def;
    std::strncpy(def.fields, first, MDX_KEYDEF_TEXT_MAX);
    def.opt = 0;
    table->m_key = MDAKeyAdd(h, 1, &def);
    MDXKeyDef def2;
    std::strncpy(def2.fields, second, MDX_KEYDEF_TEXT_MAX);
    def2.opt = 0;
    table->m_key = MDAKeyAdd(h, 1, &def2);
    while (MDAKeyCount(h) > 2)
        table->m_key = MDAKeyDel(h, 0);
}

// The field of the array named exactly name, looked up by walking the
// field numbers (names are compared byte for byte).
const MDXFld* fieldNamed(MDAHandle h, const char* name)
{
    const int count = MDAFldCount(h);
    for (int i = 0; i < count; ++i) {
        const MDXFld* fld = MDRFldByNum(h, i);
        if (fld && std::strcmp(fld->name, name) == 0)
            return fld;
    }
    return nullptr;
}

// Releases a reply block on every way out of the lookup.
class ReplyGuard {
public:
    ReplyGuard(CTavCliSes* ses, MDXCliParam* prm) : m_ses(ses), m_prm(prm) {}
    ~ReplyGuard()
    {
        if (m_prm)
            m_ses->PrmFree(m_prm);
    }
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;

private:
    CTavCliSes* m_ses = nullptr;
    MDXCliParam* m_prm = nullptr;
};

} // namespace

void CTavViewHtml::loadTables()
{
    // Started once; a repeated start replaces the model instead of leaking it.
    delete m_liteModelTool;
    m_fieldsTable = nullptr;
    m_tablesTable = nullptr;

    m_liteModelTool = new CToolLiteModel(this);
    m_liteModelTool->setObjectName(QStringLiteral("LiteModel"));
    m_liteModelTool->m_tableNames.append(QStringLiteral("Fields"));
    m_liteModelTool->m_tableNames.append(QStringLiteral("Tables"));
    m_liteModelTool->Perform(false);

    // Without a model (or without a table) the handle stays null and the
    // lookups that need it answer false.
    if (CLiteModel* model = m_liteModelTool->m_model) {
        m_fieldsTable = model->GetTableByName("Fields");
        m_tablesTable = model->GetTableByName("Tables");
    }
    setTwoKeys(m_fieldsTable, "KeyLink", "TablesKey;nameLat");
    setTwoKeys(m_tablesTable, "KeyLink", "nameLat");
}

bool GetRecByKey(CTavCliSes* ses, std::string key, CMDArray& records)
{
    // A key beyond the bound is not sent: no record, as for an unknown key.
    if (!ses || !keyWithinBounds(key))
        return false;
    if (!ses->PacketExec("RecByKeyLink", key.data(), int(key.size())))
        return false;
    MDXCliParam* reply = nullptr;
    if (!ses->WaitResult(&reply, -1) || !reply)
        return false;
    ReplyGuard guard(ses, reply);

    int32_t status = -1;
    if (MDRGetAsInt32(MDRFldByNum(reply, 0), reply, &status) != MDX_OK || status != 0)
        return false;
    const char* packed = nullptr;
    if (MDRGetTextPtr(MDRFldByNum(reply, 2), reply, &packed) != MDX_OK || !packed)
        return false;
    MDXArrayUnPack(records.m_h, packed, 1);
    return MDAKeyCount(records.m_h) > 0 && MDARecCount(records.m_h, 0) > 0;
}

bool isMeas(CTavCliSes* ses, QString key, int* locId)
{
    if (!ses || key.isEmpty() || !keyWithinBounds(key))
        return false;
    CMDArray records;
    if (!GetRecByKey(ses, key.toUtf8().toStdString(), records))
        return false;

    const MDAHandle h = records.m_h;
    const int count = MDARecCount(h, 0);
    for (int r = 0; r < count; ++r) {
        const MDXRec* rec = MDARec(h, 0, r);
        const MDXFld* fld = fieldNamed(h, "locId");
        if (!fld)
            continue;
        if (locId) {
            MDXVal val;
            int32_t id = 0;
            if (MDRGetVal(fld, rec, &val) != MDX_OK || val.isNull || MDRGetAsInt32(fld, rec, &id) != MDX_OK)
                id = 0;
            *locId = id;
        }
        return true;
    }
    return false;
}

bool isEquipment(CTavCliSes* ses, CModelTable* tables, QString key)
{
    if (!ses || key.isEmpty() || !keyWithinBounds(key))
        return false;
    CMDArray records;
    QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    QString className;
    QByteArray classNameRaw;

    if (GetRecByKey(ses, key.toUtf8().toStdString(), records)) {
        const MDAHandle h = records.m_h;
        const int count = MDARecCount(h, 0);
        for (int r = 0; r < count; ++r) {
            const MDXRec* rec = MDARec(h, 0, r);
            const MDXFld* fld = fieldNamed(h, "ClassName");
            if (!fld)
                continue;
            MDXVal val;
            if (MDRGetVal(fld, rec, &val) != MDX_OK || val.isNull)
                return false;
            // The last record's name counts; the seek uses the bytes as sent.
            classNameRaw = val.text ? QByteArray(val.text, val.i) : QByteArray();
            className = codec ? codec->toUnicode(classNameRaw) : QString::fromLatin1(classNameRaw);
        }
    }
    if (className.isEmpty() || !tables)
        return false;

    const MDAHandle th = tables->m_arr.m_h;
    MDXVal wanted;
    wanted.type = MDX_T_TEXT;
    wanted.isNull = 0;
    wanted.i = int32_t(classNameRaw.size());
    wanted.text = classNameRaw.constData();
    int pos = 0;
    const MDXRec* tableRec = MDARecSeekV(th, 1, &wanted, &pos);
    if (!tableRec)
        return false;

    const MDXFld* parentFld = MDRFldByName(th, "parent");
    if (!parentFld)
        return false;
    MDXVal parent;
    if (MDRGetVal(parentFld, tableRec, &parent) != MDX_OK || parent.isNull || !parent.text)
        return false;
    const QByteArray parentRaw(parent.text, parent.i);
    const QString parentName = codec ? codec->toUnicode(parentRaw) : QString::fromLatin1(parentRaw);
    return parentName == QLatin1String(kEquipmentParent);
}
