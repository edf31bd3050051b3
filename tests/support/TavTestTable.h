#pragma once

#include <TavMdx.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <initializer_list>

// Builds packed MDX arrays for scripted replies:
//   TavTestTable t({{"KeyLink", MDX_T_TEXT}, {"locId", MDX_T_INT32}});
//   t.row({"K1", 42}).row({"K2", QVariant()});   // QVariant() = null
//   QByteArray packed = t.pack();
// Values: int -> int32, double -> double, QByteArray -> text bytes as they
// are, QString / const char* -> text as UTF-8, a null QVariant -> null.
class TavTestTable {
public:
    using Field = QPair<QByteArray, uint8_t>;

    TavTestTable(std::initializer_list<Field> fields);
    explicit TavTestTable(const QList<Field>& fields);

    TavTestTable& row(const QVariantList& values);
    // Key definitions ("a;b") packed with the array.
    TavTestTable& key(const QByteArray& fields);

    QByteArray pack() const;
    int rowCount() const { return m_rows.size(); }

    // Fills an existing array handle (fields, records and keys).
    bool fill(MDAHandle h) const;

    // Reads a packed array back: one QVariantList per record in key 0 order
    // (int32 -> int, text -> QByteArray, double -> double, null -> QVariant()).
    // False when the text does not unpack.
    static bool unpack(const QByteArray& packed, QList<QByteArray>* fieldNames, QList<QVariantList>* rows);
    // Reads every record of an array handle the same way.
    static QList<QVariantList> rowsOf(MDAHandle h, QList<QByteArray>* fieldNames = nullptr);

private:
    QList<Field> m_fields;
    QList<QVariantList> m_rows;
    QList<QByteArray> m_keys;
};

namespace TavTestData {

// The data text of a file reply: one record dir, name, size, data.
QByteArray fileArray(const QByteArray& dir, const QByteArray& name, const QByteArray& content);
// The data text of a "LiteModel" reply: one record per (table name, packed table).
QByteArray liteModelReply(const QList<QPair<QByteArray, QByteArray>>& tables);
// Reply block fields, for assertions on received blocks.
int replyStatus(const MDXCliParam* prm);       // -1000 when missing
QByteArray replyData(const MDXCliParam* prm);  // empty when missing

} // namespace TavTestData
