/*
 * Keeps named tables and finds records across all of them by the text of their KeyLink field. The
 * model owns the tables, so the table pointers it hands out are valid until Clear or its
 * destructor.
 */
#include "CLiteModel.h"

#include <cstring>

CModelTable::CModelTable(const std::string& name) : m_name(name)
{
}

CModelTable::~CModelTable() = default;

CLiteModel::CLiteModel() = default;

CLiteModel::~CLiteModel()
{
    Clear();
}

CModelTable* CLiteModel::GetTableByName(const std::string& name) const
{
    auto it = m_tables.find(name);
    return it == m_tables.end() ? nullptr : it->second;
}

CModelTable* CLiteModel::AddTable(const std::string& name)
{
    if (CModelTable* t = GetTableByName(name))
        return t;
    auto* t = new CModelTable(name);
    m_tables.emplace(name, t);
    return t;
}

// Returns the number of matches, not of records written: with three matches and max 2, out gets
// two and the result is 3. A null out only counts.
int CLiteModel::GetRecordsByKey(const std::string& key, TModelRecord* out, int max) const
{
    int found = 0;
    for (const auto& entry : m_tables) {
        CModelTable* table = entry.second;
        MDAHandle h = table->m_arr.m_h;
        const MDXFld* fld = MDRFldByName(h, "KeyLink");
        if (!fld || MDAKeyCount(h) <= 0)
            continue;
        const int n = MDARecCount(h, 0);
        for (int i = 0; i < n; ++i) {
            MDXRec* rec = MDARec(h, 0, i);
            MDXVal val;
            if (!rec || MDRGetVal(fld, rec, &val) != MDX_OK || val.isNull || !val.text)
                continue;
            // val.i is the text's length in bytes; comparing it first keeps memcmp within both
            // texts and makes "A1" differ from "A10".
            if (size_t(val.i) != key.size() || std::memcmp(val.text, key.data(), key.size()) != 0)
                continue;
            if (out && found < max)
                out[found] = TModelRecord{table, rec};
            ++found;
        }
    }
    return found;
}

void CLiteModel::Clear()
{
    for (auto& entry : m_tables)
        delete entry.second;
    m_tables.clear();
}
