/*
 * Builds a packed record array in a fixed order of calls: fields first, then records, then pack().
 * The first failure while adding clears m_ok for good, so callers may chain steps and test just
 * the last one.
 */
#include "CTavPackedTable.h"

#include <string>

CTavPackedTable::CTavPackedTable()
{
    m_ok = m_arr.m_res == MDX_OK && m_arr.m_h;
}

int CTavPackedTable::addField(const char* name, uint8_t type)
{
    if (!m_ok)
        return -1;
    const int n = MDAFldAdd(m_arr.m_h, name, type);
    if (n < 0) {
        m_ok = false;
        return n;
    }
    m_fields = n + 1;
    return n;
}

bool CTavPackedTable::addRecord(const QVector<QVariant>& values)
{
    if (!m_ok)
        return false;
    MDXRec* rec = MDARecAdd(m_arr.m_h);
    if (!rec) {
        m_ok = false;
        return false;
    }
    // Surplus values are ignored; fields without a value stay unset.
    for (int i = 0; i < values.size() && i < m_fields; ++i) {
        const QVariant& v = values.at(i);
        const MDXFld* fld = MDRFldByNum(m_arr.m_h, i);
        if (!fld || !v.isValid() || v.isNull())
            continue;
        int rc = MDX_OK;
        switch (fld->type) {
        case MDX_T_TEXT: {
            // Byte arrays keep the caller's encoding; anything else is written as UTF-8.
            const QByteArray bytes = v.type() == QVariant::ByteArray ? v.toByteArray() : v.toString().toUtf8();
            const int len = int(qstrnlen(bytes.constData(), size_t(bytes.size())));
            rc = MDRSetText(fld, rec, bytes.constData(), len);
            break;
        }
        case MDX_T_INT32:
            rc = MDRSetInt32(fld, rec, int32_t(v.toLongLong()));
            break;
        case MDX_T_DOUBLE:
            rc = MDRSetDouble(fld, rec, v.toDouble());
            break;
        default:
            break;
        }
        if (rc != MDX_OK) {
            // The record is half filled by now, so the whole table counts as failed.
            m_ok = false;
            return false;
        }
    }
    return true;
}

bool CTavPackedTable::pack(QByteArray* out) const
{
    out->clear();
    if (!m_ok)
        return false;
    std::string packed;
    // The explicit length below copies the packed text whole, whatever bytes it holds.
    if (MDXArrayPack(m_arr.m_h, packed) != MDX_OK)
        return false;
    *out = QByteArray(packed.data(), int(packed.size()));
    return true;
}
