#pragma once

// Small tables for the MDX tests: described as data, built through the
// public functions, and read back as one line of text per record.

#include <TavMdx.h>

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>

#include <cmath>
#include <cstring>
#include <string>

struct Cell {
    enum Kind { Null, Int, Dbl, Text };
    Kind kind = Null;
    int32_t i = 0;
    double d = 0.0;
    QByteArray t;
};

Q_DECLARE_METATYPE(Cell)

inline Cell N() { return Cell(); }
inline Cell I(int32_t v) { Cell c; c.kind = Cell::Int; c.i = v; return c; }
inline Cell D(double v) { Cell c; c.kind = Cell::Dbl; c.d = v; return c; }
inline Cell T(const QByteArray& v) { Cell c; c.kind = Cell::Text; c.t = v; return c; }

struct TableSpec {
    QList<QPair<QByteArray, uint8_t>> fields;
    QList<QList<Cell>> rows;
    QList<QByteArray> keys;       // key definitions, added in this order
};
Q_DECLARE_METATYPE(TableSpec)

inline QByteArray cellText(const Cell& c)
{
    switch (c.kind) {
    case Cell::Null: return "-";
    case Cell::Int: return "i" + QByteArray::number(c.i);
    case Cell::Dbl: return "d" + QByteArray::number(c.d, 'g', 17);
    case Cell::Text: return "t" + QByteArray::number(c.t.size()) + ":" + c.t;
    }
    return QByteArray();
}

// Fills an empty array; answers false if any call failed.
inline bool fillArray(MDAHandle h, const TableSpec& spec)
{
    for (const auto& f : spec.fields)
        if (MDAFldAdd(h, f.first.constData(), f.second) < 0)
            return false;
    for (const QList<Cell>& row : spec.rows) {
        MDXRec* r = MDARecAdd(h);
        if (!r)
            return false;
        for (int i = 0; i < row.size(); ++i) {
            const MDXFld* f = MDRFldByNum(h, i);
            const Cell& c = row[i];
            int rc = MDX_OK;
            if (c.kind == Cell::Int)
                rc = MDRSetInt32(f, r, c.i);
            else if (c.kind == Cell::Dbl)
                rc = MDRSetDouble(f, r, c.d);
            else if (c.kind == Cell::Text)
                rc = MDRSetText(f, r, c.t.constData(), c.t.size());
            if (rc != MDX_OK)
                return false;
        }
    }
    for (const QByteArray& k : spec.keys) {
        MDXKeyDef def;
        std::strncpy(def.fields, k.constData(), MDX_KEYDEF_TEXT_MAX);
        if (MDAKeyAdd(h, 1, &def) < 0)
            return false;
    }
    return true;
}

// One record as "i17|-|t3:abc|d0.25", read with MDRGetVal through the
// record's own field descriptors.
inline QByteArray dumpRecord(const MDXRec* rec)
{
    if (!rec)
        return "<null record>";
    QByteArray out;
    const int n = MDRFldCount(rec);
    for (int i = 0; i < n; ++i) {
        MDXVal v;
        if (i)
            out += '|';
        if (MDRGetVal(MDRFldByNum(rec, i), rec, &v) != MDX_OK) {
            out += "<error>";
            continue;
        }
        Cell c;
        if (!v.isNull) {
            if (v.type == MDX_T_INT32)
                c = I(v.i);
            else if (v.type == MDX_T_DOUBLE)
                c = D(v.d);
            else
                c = T(QByteArray(v.text, v.i));
        }
        out += cellText(c);
    }
    return out;
}

inline QByteArray dumpRow(const QList<Cell>& row)
{
    QByteArray out;
    for (int i = 0; i < row.size(); ++i)
        out += (i ? "|" : "") + cellText(row[i]);
    return out;
}

// The records in the order of a key.
inline QList<QByteArray> dumpKey(MDAHandle h, int key)
{
    QList<QByteArray> out;
    const int n = MDARecCount(h, key);
    for (int i = 0; i < n; ++i)
        out << dumpRecord(MDARec(h, key, i));
    return out;
}

inline QByteArray pack(MDAHandle h)
{
    std::string s;
    if (MDXArrayPack(h, s) != MDX_OK)
        return "<pack failed>";
    return QByteArray(s.data(), int(s.size()));
}

// The array holds nothing at all: what every failed unpack must leave.
inline bool isEmptyArray(MDAHandle h)
{
    return MDAFldCount(h) == 0 && MDAKeyCount(h) == 0 && MDARecCount(h, 0) < 0 && !MDARec(h, 0, 0)
        && !MDRFldByNum(h, 0);
}

// Owns an array for one test.
struct Arr {
    MDAHandle h = nullptr;
    Arr() { MDACreate(&h, 0); }
    explicit Arr(const TableSpec& spec) : Arr() { ok = fillArray(h, spec); }
    ~Arr() { MDADestroy(h); }
    Arr(const Arr&) = delete;
    Arr& operator=(const Arr&) = delete;
    operator MDAHandle() const { return h; }
    bool ok = true;
};
