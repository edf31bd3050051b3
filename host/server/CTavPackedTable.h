#pragma once

#include "TavMdx.h"

#include <QByteArray>
#include <QVariant>
#include <QVector>

// Builds one MDX record array and packs it: the data of a reply.
class CTavPackedTable {
public:
    CTavPackedTable();

    // Fields in order; answers the field number, < 0 on failure.
    int addField(const char* name, uint8_t type);
    // Appends a record. Values by field number: an invalid QVariant is null;
    // texts are QByteArray (cut at a NUL byte), numbers int or double.
    bool addRecord(const QVector<QVariant>& values);
    // The packed text; false when any step failed.
    bool pack(QByteArray* out) const;

    int fieldCount() const { return m_fields; }
    MDAHandle handle() const { return m_arr.m_h; }

private:
    CMDArray m_arr;
    int m_fields = 0;
    bool m_ok = true;
};
