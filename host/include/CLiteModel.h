#pragma once

#include "TavHostExport.h"
#include "TavMdx.h"

#include <map>
#include <string>

// One table of the model: a record array and its current key number.
class TAVCLIENT_EXPORT CModelTable {
public:
    explicit CModelTable(const std::string& name);
    ~CModelTable();
    CModelTable(const CModelTable&) = delete;
    CModelTable& operator=(const CModelTable&) = delete;

    std::string m_name;
    CMDArray m_arr;
    int m_key = 0;
};

// A record of the model: its table and the record itself.
struct TModelRecord {
    CModelTable* table = nullptr;
    MDXRec* rec = nullptr;
};

// A local copy of parts of the data model, tables by name.
class TAVCLIENT_EXPORT CLiteModel {
public:
    CLiteModel();
    ~CLiteModel();                     // Clear()
    CLiteModel(const CLiteModel&) = delete;
    CLiteModel& operator=(const CLiteModel&) = delete;

    CModelTable* GetTableByName(const std::string& name) const;
    // Adds an empty table, or answers the existing one of that name.
    CModelTable* AddTable(const std::string& name);
    // Records whose "KeyLink" equals key, over all tables; up to max are
    // written to out (may be null). Answers the number found.
    int GetRecordsByKey(const std::string& key, TModelRecord* out, int max) const;
    int tableCount() const { return int(m_tables.size()); }
    const std::map<std::string, CModelTable*>& tables() const { return m_tables; }
    void Clear();

private:
    std::map<std::string, CModelTable*> m_tables;
};
