/*
 * Turns rows of Qt values into packed MDX arrays and reads such arrays back, so that tests can
 * write server replies and check them. Fields, rows and keys are first collected in plain lists;
 * pack() then plays them into a temporary array handle through fill() and packs that. unpack()
 * goes the other way and leaves the reading to rowsOf(), which also takes a handle the caller
 * already has. The functions at the end build fixed reply layouts on this and pick fields out of
 * received blocks.
 */
#include "TavTestTable.h"

#include <string>

TavTestTable::TavTestTable(std::initializer_list<Field> fields) : m_fields(fields)
{
}

TavTestTable::TavTestTable(const QList<Field>& fields) : m_fields(fields)
{
}

TavTestTable& TavTestTable::row(const QVariantList& values)
{
    m_rows.append(values);
    return *this;
}

TavTestTable& TavTestTable::key(const QByteArray& fields)
{
    m_keys.append(fields);
    return *this;
}

// Stops at the first call that fails, so after false the handle may hold part of the table. The
// handle stays the caller's.
bool TavTestTable::fill(MDAHandle h) const
{
    if (!h)
        return false;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (MDAFldAdd(h, m_fields[i].first.constData(), m_fields[i].second) < 0)
            return false;
    }
    for (const QVariantList& values : m_rows) {
        MDXRec* rec = MDARecAdd(h);
        if (!rec)
            return false;
        // A row shorter than the field list leaves its last fields unset; values beyond the fields
        // are ignored.
        for (int i = 0; i < m_fields.size() && i < values.size(); ++i) {
            const MDXFld* fld = MDRFldByNum(h, i);
            const QVariant& v = values[i];
            int rc = MDX_OK;
            // A null QByteArray or QString is excluded here and goes in below as empty text; a
            // plain QVariant() becomes an MDX null.
            if (v.isNull() && v.userType() != QMetaType::QByteArray && v.userType() != QMetaType::QString) {
                rc = MDRSetNull(fld, rec);
            } else if (m_fields[i].second == MDX_T_INT32) {
                rc = MDRSetInt32(fld, rec, v.toInt());
            } else if (m_fields[i].second == MDX_T_DOUBLE) {
                rc = MDRSetDouble(fld, rec, v.toDouble());
            } else {
                const QByteArray bytes = v.userType() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                rc = MDRSetText(fld, rec, bytes.constData(), bytes.size());
            }
            if (rc != MDX_OK)
                return false;
        }
    }
    for (const QByteArray& k : m_keys) {
        MDXKeyDef def;
        // Bounded copy: a longer key definition is cut to the buffer and still ends in a NUL.
        qstrncpy(def.fields, k.constData(), sizeof(def.fields));
        if (MDAKeyAdd(h, 1, &def) < 0)
            return false;
    }
    return true;
}

QByteArray TavTestTable::pack() const
{
    MDAHandle h = nullptr;
    if (MDACreate(&h, 0) != MDX_OK)
        return QByteArray();
    std::string out;
    // Packing is skipped when filling failed; the handle is destroyed either way, and a failure
    // gives an empty result.
    const bool ok = fill(h) && MDXArrayPack(h, out) == MDX_OK;
    MDADestroy(h);
    return ok ? QByteArray(out.data(), int(out.size())) : QByteArray();
}

QList<QVariantList> TavTestTable::rowsOf(MDAHandle h, QList<QByteArray>* fieldNames)
{
    QList<QVariantList> rows;
    const int fields = MDAFldCount(h);
    if (fieldNames) {
        fieldNames->clear();
        for (int f = 0; f < fields; ++f) {
            const MDXFld* fld = MDRFldByNum(h, f);
            fieldNames->append(fld ? QByteArray(fld->name) : QByteArray());
        }
    }
    // Records are reached through key 0, so an array without keys reads as no rows.
    const int n = MDAKeyCount(h) > 0 ? MDARecCount(h, 0) : 0;
    for (int i = 0; i < n; ++i) {
        const MDXRec* rec = MDARec(h, 0, i);
        QVariantList row;
        for (int f = 0; f < fields; ++f) {
            MDXVal v;
            // A value that cannot be read also becomes QVariant(), which keeps the columns in line
            // with the field names.
            if (MDRGetVal(MDRFldByNum(h, f), rec, &v) != MDX_OK || v.isNull) {
                row.append(QVariant());
            } else if (v.type == MDX_T_INT32) {
                row.append(int(v.i));
            } else if (v.type == MDX_T_DOUBLE) {
                row.append(v.d);
            } else {
                // For text, v.i is the length in bytes.
                row.append(v.text ? QByteArray(v.text, v.i) : QByteArray());
            }
        }
        rows.append(row);
    }
    return rows;
}

bool TavTestTable::unpack(const QByteArray& packed, QList<QByteArray>* fieldNames, QList<QVariantList>* rows)
{
    MDAHandle h = nullptr;
    if (MDACreate(&h, 0) != MDX_OK)
        return false;
    const bool ok = MDXArrayUnPackN(h, packed.constData(), size_t(packed.size()), 1) == MDX_OK;
    // On failure both outputs keep what they held before.
    if (ok) {
        const QList<QVariantList> r = rowsOf(h, fieldNames);
        if (rows)
            *rows = r;
    }
    MDADestroy(h);
    return ok;
}

namespace TavTestData {

QByteArray fileArray(const QByteArray& dir, const QByteArray& name, const QByteArray& content)
{
    TavTestTable t({{"dir", MDX_T_TEXT}, {"name", MDX_T_TEXT}, {"size", MDX_T_INT32}, {"data", MDX_T_TEXT}});
    // Text values end at a NUL byte; the content is cut there.
    const QByteArray text(content.constData(), int(qstrnlen(content.constData(), size_t(content.size()))));
    // The size is that of the cut text: "ab", NUL, "cd" is stored as "ab" with size 2, not 5.
    t.row({dir, name, text.size(), text});
    return t.pack();
}

QByteArray liteModelReply(const QList<QPair<QByteArray, QByteArray>>& tables)
{
    TavTestTable t({{"table", MDX_T_TEXT}, {"data", MDX_T_TEXT}});
    for (const auto& table : tables)
        t.row({table.first, table.second});
    return t.pack();
}

int replyStatus(const MDXCliParam* prm)
{
    int32_t v = 0;
    const MDXFld* fld = prm ? MDRFldByNum(prm, 0) : nullptr;
    // A field that does not read as an int32 gives -1000 too, just as a missing block or field
    // does.
    return fld && MDRGetAsInt32(fld, prm, &v) == MDX_OK ? int(v) : -1000;
}

QByteArray replyData(const MDXCliParam* prm)
{
    const MDXFld* fld = prm ? MDRFldByNum(prm, 2) : nullptr;
    MDXVal v;
    if (!fld || MDRGetVal(fld, prm, &v) != MDX_OK || v.isNull || !v.text)
        return QByteArray();
    return QByteArray(v.text, v.i);
}

} // namespace TavTestData
