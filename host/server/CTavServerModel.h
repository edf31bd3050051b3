#pragma once

#include "TavReportRow.h"
#include "TavServerLog.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QJsonObject;
class QJsonValue;
class QTextCodec;

// The data model that the embedded server answers from: model tables and
// objects, read from one JSON file (docs/server-model.md). Immutable once
// loaded, so one instance may serve several threads.
class CTavServerModel {
public:
    struct Link {
        QString target;
        QString text;
    };
    struct Object {
        QString key;
        QString className;
        QString name;
        bool measurement = false;     // has a "locId" member (possibly null)
        QVariant locId;               // int, or invalid when null
        QList<QPair<QString, QVariant>> fields;   // further record fields
        QByteArray params;            // "MeasParams" answer (UTF-8)
        QByteArray hint;              // "ObjectHint" answer (UTF-8 XML)
        QList<Link> links;
    };
    struct Table {
        QString name;
        QStringList fieldNames;
        QVector<int> types;           // MDX_T_* by field
        QVector<QVector<QVariant>> rows;
    };

    // Reads the file; on any error the model stays empty and one line
    // naming the file and the reason goes to the log. Entries that are
    // wrong on their own are skipped, each with a line.
    bool load(const QString& file, const TavServerLog& log);
    // The same from JSON text; error receives the reason.
    bool loadJson(const QByteArray& json, QString* error, const TavServerLog& log = TavServerLog());

    bool isEmpty() const { return m_objects.isEmpty() && m_tables.isEmpty(); }
    int objectCount() const { return m_objects.size(); }
    int tableCount() const { return m_tables.size(); }
    const Object* object(const QString& key) const;
    const Table* table(const QString& name) const;
    QVector<TavReportRow> reportRows() const { return m_report; }

    // Request answers: a TavServerStatus; data receives the reply's data.
    int recByKeyLink(const QByteArray& body, QByteArray* data) const;
    int measParams(const QByteArray& body, QByteArray* data) const;
    int objectHint(const QByteArray& body, QByteArray* data) const;
    int liteModel(const QByteArray& body, QByteArray* data) const;
    int calcExec(const QByteArray& body, QTextCodec* codec, QByteArray* data) const;

    // Text fields of the model that travel in Windows-1251; all others UTF-8.
    static bool isCp1251Field(const QString& field);

private:
    bool addTable(const QString& name, const QJsonValue& value, QString* error);
    bool addObject(const QJsonObject& o, QString* error);
    void buildClassTables();
    QByteArray packTable(const Table& t, const QList<int>& rowsWanted, bool all, bool* ok) const;
    static QByteArray encodeValue(const QString& field, const QVariant& v);
    static int inferType(const QList<QVariant>& values);

    QMap<QString, Table> m_tables;               // by name: model tables, then one per object class
    QList<Object> m_objects;
    QHash<QString, int> m_byKey;                 // object key -> index
    QHash<int, int> m_byLocId;                   // location id -> object index
    QHash<QString, QList<QPair<QString, int>>> m_tableKeys;   // KeyLink -> (table, row)
    QVector<TavReportRow> m_report;
};
