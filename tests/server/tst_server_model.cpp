// Model requests of the embedded server, answered from a small fixture
// model; bad bodies and bad model files.

#include "CTavEmbeddedServer.h"
#include "CTavServerModel.h"
#include "ServerTestUtil.h"
#include "TavServerStatus.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QXmlStreamReader>

using srvtest::ask;
using srvtest::EventSink;
using srvtest::fileReq;
using srvtest::fixtureModel;
using srvtest::LogSink;
using srvtest::options;
using srvtest::packetReq;
using srvtest::packRows;
using srvtest::putReq;
using srvtest::Reply;
using srvtest::Table;
using srvtest::textField;
using srvtest::unpack;
using srvtest::writeFile;

// Sends model requests to a real CTavEmbeddedServer that reads model.json from a temporary
// directory, and compares status codes and unpacked tables with what the fixture holds. Qt Test
// runs init() before and cleanup() after each test function and each data row, so every case
// starts with a new directory and a new server. Requests go through packetReq() and ask(); tabular
// answers are read with unpack(), or with the MDX calls where stored bytes or field positions
// matter. Three tests leave that server aside: badModelFile() builds its own, while
// badEntriesSkipped() and sampleDataConsistent() load a CTavServerModel directly.
class TestServerModel : public QObject {
    Q_OBJECT

private:
    // Declared before m_server, so that destruction in reverse order lets the server go before its
    // directory is removed.
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<CTavEmbeddedServer> m_server;
    // Its address goes into the server's options. Members declared later are destroyed earlier, so
    // it is cleanup() that ends the server while this sink still exists.
    LogSink m_log;

    // Gives the expected bytes for text stored in Windows-1251, where a Cyrillic letter takes one
    // byte instead of the two it has in UTF-8.
    static QByteArray cp1251(const QString& s) { return QTextCodec::codecForName("Windows-1251")->fromUnicode(s); }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        const QByteArray model = fixtureModel(QFINDTESTDATA("fixture-model.json"));
        QVERIFY(!model.isEmpty());
        // The file has to be in place before the server is constructed, because the constructor
        // loads the model.
        QVERIFY(writeFile(m_tmp->path() + "/model.json", model));
        m_server = std::make_unique<CTavEmbeddedServer>(options(m_tmp->path(), &m_log));
        // A sound model loads without a log line, so a damaged fixture stops the case here and not
        // in some later comparison.
        QVERIFY(m_log.take().isEmpty());
    }
    void cleanup() { m_server.reset(); }

    // The whole field list is compared, because the columns depend on the object: M-1 has locId
    // and unit, SW-1 has voltage, S-1 has neither. An empty expected locId goes with a list that
    // lacks that column.
    void recByKeyLink_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locId");
        QTest::newRow("measurement has locId") << QByteArray("M-1")
                                               << QStringList{"KeyLink", "ClassName", "name", "locId", "unit"}
                                               << "Tbl_Meas" << "Ток фазы А" << "42";
        QTest::newRow("signal has none") << QByteArray("S-1") << QStringList{"KeyLink", "ClassName", "name"}
                                         << "Tbl_Signal" << "Положение выключателя" << QString();
        QTest::newRow("equipment") << QByteArray("SW-1") << QStringList{"KeyLink", "ClassName", "name", "voltage"}
                                   << "Tbl_Switch" << "Выключатель Q1" << QString();
    }
    void recByKeyLink()
    {
        QFETCH(QByteArray, key);
        QFETCH(QStringList, fields);
        QFETCH(QString, className);
        QFETCH(QString, name);
        QFETCH(QString, locId);
        const Reply r = ask(*m_server, packetReq("RecByKeyLink", key));
        QCOMPARE(r.status, 0);
        Table t;
        QVERIFY(unpack(r.data, &t));
        QCOMPARE(t.fields, fields);
        QCOMPARE(t.rows.size(), 1);
        QCOMPARE(t.value(0, "KeyLink").toUtf8(), key);
        QCOMPARE(t.value(0, "ClassName"), className);
        QCOMPARE(t.value(0, "name"), name);
        // For S-1 and SW-1 this asks for a column the answer does not have, which must read as an
        // empty string.
        QCOMPARE(t.value(0, "locId"), locId);
    }

    // Unknown or unreadable keys and bodies: a non-zero status, and the
    // server goes on answering.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("RecByKeyLink unknown key") << QByteArray("RecByKeyLink") << QByteArray("NOPE")
                                                  << int(TAV_STATUS_NOT_FOUND);
        // An empty key is still a readable key that matches nothing, hence "not found" and not
        // "bad request".
        QTest::newRow("RecByKeyLink empty key") << QByteArray("RecByKeyLink") << QByteArray()
                                                << int(TAV_STATUS_NOT_FOUND);
        // The byte 0xFF cannot occur in UTF-8, so the body is refused before any lookup could
        // report a missing key.
        QTest::newRow("RecByKeyLink invalid UTF-8") << QByteArray("RecByKeyLink") << QByteArray("M-\xff")
                                                    << int(TAV_STATUS_BAD_REQUEST);
        // The body is 1048577 bytes, one more than 1 MiB. It is valid UTF-8, so the status shows
        // that size alone refuses it; a lookup would have answered "not found".
        QTest::newRow("RecByKeyLink oversized body") << QByteArray("RecByKeyLink")
                                                     << QByteArray(1024 * 1024 + 1, 'k')
                                                     << int(TAV_STATUS_BAD_REQUEST);
        QTest::newRow("ObjectHint unknown key") << QByteArray("ObjectHint") << QByteArray("NOPE")
                                                << int(TAV_STATUS_NOT_FOUND);
        QTest::newRow("MeasParams unknown locId") << QByteArray("MeasParams") << QByteArray("locId=7")
                                                  << int(TAV_STATUS_NOT_FOUND);
        QTest::newRow("MeasParams no number") << QByteArray("MeasParams") << QByteArray("locId=")
                                              << int(TAV_STATUS_BAD_REQUEST);
        // The number must fill the rest of the body: 42 exists, yet the text after it makes the
        // request bad.
        QTest::newRow("MeasParams junk after") << QByteArray("MeasParams") << QByteArray("locId=42;drop")
                                               << int(TAV_STATUS_BAD_REQUEST);
        // 99999999999 is above 2147483647, the largest 32-bit signed value. It must be refused as
        // unreadable, not wrapped to another number and looked up.
        QTest::newRow("MeasParams overflow") << QByteArray("MeasParams") << QByteArray("locId=99999999999")
                                             << int(TAV_STATUS_BAD_REQUEST);
        QTest::newRow("LiteModel empty body") << QByteArray("LiteModel") << QByteArray()
                                              << int(TAV_STATUS_BAD_REQUEST);
        QTest::newRow("LiteModel not packed") << QByteArray("LiteModel") << QByteArray("garbage")
                                              << int(TAV_STATUS_BAD_REQUEST);
        // One unknown table refuses the whole request, although "Fields" exists; refused() also
        // checks that no partial data comes back.
        QTest::newRow("LiteModel unknown table")
            << QByteArray("LiteModel") << packRows({"kind", "name"}, {{"table", "Fields"}, {"table", "Nope"}})
            << int(TAV_STATUS_NOT_FOUND);
        // A key set in which no key is known is "not found". liteModelKeys() shows the other two
        // cases: an unknown key among known ones is left out, and an empty set succeeds.
        QTest::newRow("LiteModel unknown key")
            << QByteArray("LiteModel") << packRows({"kind", "name"}, {{"key", "NOPE"}}) << int(TAV_STATUS_NOT_FOUND);
        // "Fields" is a valid table name, so only the kind can cause this refusal.
        QTest::newRow("LiteModel unknown kind")
            << QByteArray("LiteModel") << packRows({"kind", "name"}, {{"row", "Fields"}})
            << int(TAV_STATUS_BAD_REQUEST);
        // The arguments are rows of a single column, read by position: first the calculation, then
        // the object key.
        QTest::newRow("CalcExec unknown key")
            << QByteArray("CalcExec") << packRows({"arg"}, {{"SrvReq_ObjectForms"}, {"NOPE"}})
            << int(TAV_STATUS_NOT_FOUND);
        QTest::newRow("CalcExec no key") << QByteArray("CalcExec") << packRows({"arg"}, {{"SrvReq_ObjectForms"}})
                                         << int(TAV_STATUS_BAD_REQUEST);
        // The key M-1 exists, so the refusal comes from the calculation name.
        QTest::newRow("CalcExec unknown calculation")
            << QByteArray("CalcExec") << packRows({"arg"}, {{"SrvReq_Drop"}, {"M-1"}}) << int(TAV_STATUS_BAD_REQUEST);
        QTest::newRow("unknown request") << QByteArray("DropTables") << QByteArray("M-1")
                                         << int(TAV_STATUS_BAD_REQUEST);
        QTest::newRow("empty request name") << QByteArray() << QByteArray("M-1") << int(TAV_STATUS_BAD_REQUEST);
        QTest::newRow("oversized request name") << QByteArray(4096, 'R') << QByteArray()
                                                << int(TAV_STATUS_BAD_REQUEST);
    }
    void refused()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const Reply r = ask(*m_server, packetReq(request, body));
        QCOMPARE(r.status, status);
        QVERIFY(r.data.isEmpty());
        QCOMPARE(ask(*m_server, packetReq("RecByKeyLink", "M-1")).status, 0);
    }

    void measParams()
    {
        const Reply r = ask(*m_server, packetReq("MeasParams", "locId=42"));
        QCOMPARE(r.status, 0);
        // The answer is plain text and not a packed table: one name=value pair per line, the last
        // line ended by a newline too.
        QCOMPARE(r.data, QByteArray("mode=manual\nunit=А\n"));
    }

    void objectHint()
    {
        Reply r = ask(*m_server, packetReq("ObjectHint", "M-1"));
        QCOMPARE(r.status, 0);
        // The hint is compared whole, including the switch nested inside the measurement.
        QCOMPARE(r.data, QByteArray("<Hint><Object KeyLink=\"M-1\"><Object KeyLink=\"SW-1\"/></Object></Hint>"));
        // Without a hint of its own an object names itself.
        r = ask(*m_server, packetReq("ObjectHint", "S-1"));
        QCOMPARE(r.status, 0);
        // Only the key is checked, so the rest of the generated hint can change without breaking
        // this test.
        QVERIFY(r.data.contains("KeyLink=\"S-1\""));
    }

    // A LiteModel answer is a table of tables: each row names a table and carries that table,
    // packed again, in its "data" cell. It therefore takes two unpacking steps to reach a record.
    void liteModelTables()
    {
        const Reply r = ask(*m_server, packetReq("LiteModel", packRows({"kind", "name"},
                                                                       {{"table", "Fields"}, {"table", "Tables"}})));
        QCOMPARE(r.status, 0);
        Table answer;
        QVERIFY(unpack(r.data, &answer));
        QCOMPARE(answer.fields, QStringList({"table", "data"}));
        QCOMPARE(answer.rows.size(), 2);
        // Tables asked for by name come back in the order of the request; the indexes used below
        // rely on it.
        QCOMPARE(answer.value(0, "table"), QString("Fields"));
        QCOMPARE(answer.value(1, "table"), QString("Tables"));

        // The table's own field order, and "parent" in Windows-1251.
        CMDArray tables;
        const QByteArray packed = answer.rows.at(1).at(1).toUtf8();
        // Read with the MDX calls and not with unpack(), so that field positions and stored text
        // can be checked directly.
        QVERIFY(MDXArrayUnPackN(tables.m_h, packed.constData(), size_t(packed.size()), 1) == MDX_OK);
        QCOMPARE(MDRFldByNum(tables.m_h, 0)->name, "KeyLink");
        QCOMPARE(MDRFldByNum(tables.m_h, 1)->name, "nameLat");
        QCOMPARE(MDARecCount(tables.m_h, 0), 3);
        const char* parent = nullptr;
        QCOMPARE(MDRGetTextPtr(MDRFldByName(tables.m_h, "parent"), MDARec(tables.m_h, 0, 2), &parent), 0);
        QCOMPARE(QByteArray(parent), cp1251("$Tbl_Equipment"));
        const char* name = nullptr;
        QCOMPARE(MDRGetTextPtr(MDRFldByName(tables.m_h, "name"), MDARec(tables.m_h, 0, 0), &name), 0);
        // Unlike the values compared through cp1251(), this name is decoded as UTF-8.
        QCOMPARE(QString::fromUtf8(name), QString("Измерения"));

        Table fields;
        QList<int> types;
        QVERIFY(unpack(answer.rows.at(0).at(1).toUtf8(), &fields, &types));
        QCOMPARE(fields.value(1, "order"), QString("2"));
        // Table gives cells as text, so "2" alone would not show how the field is stored; the type
        // list, indexed by column, shows that "order" is a 32-bit integer.
        QCOMPARE(types.at(fields.column("order")), int(MDX_T_INT32));
    }

    // Records by key set, grouped per table: objects under their class,
    // model records under their table.
    void liteModelKeys()
    {
        // Four keys give three groups: M-1 falls under Tbl_Meas, SW-1 under Tbl_Switch, and TBL-SW
        // is itself a record of Tables. MISSING adds no group and does not fail the request.
        const Reply r = ask(*m_server, packetReq("LiteModel", packRows({"kind", "name"},
                                                                       {{"key", "M-1"},
                                                                        {"key", "SW-1"},
                                                                        {"key", "TBL-SW"},
                                                                        {"key", "MISSING"}})));
        QCOMPARE(r.status, 0);
        Table answer;
        QVERIFY(unpack(r.data, &answer));
        QStringList names;
        for (int i = 0; i < answer.rows.size(); ++i)
            names << answer.value(i, "table");
        // The groups do not follow the request, where M-1 came first and TBL-SW third. The indexes
        // 0 and 1 below depend on this order.
        QCOMPARE(names, QStringList({"Tables", "Tbl_Meas", "Tbl_Switch"}));
        Table meas;
        QVERIFY(unpack(answer.rows.at(1).at(1).toUtf8(), &meas));
        QCOMPARE(meas.rows.size(), 1);
        QCOMPARE(meas.value(0, "KeyLink"), QString("M-1"));
        QCOMPARE(meas.value(0, "locId"), QString("42"));
        Table tables;
        QVERIFY(unpack(answer.rows.at(0).at(1).toUtf8(), &tables));
        // Tables has three records in the fixture, as liteModelTables() checks; only the one asked
        // for may come back.
        QCOMPARE(tables.rows.size(), 1);
        QCOMPARE(tables.value(0, "nameLat"), QString("Tbl_Switch"));

        // An empty key set is a valid request with an empty answer.
        const Reply empty = ask(*m_server, packetReq("LiteModel", packRows({"kind", "name"}, {})));
        QCOMPARE(empty.status, 0);
        QVERIFY(unpack(empty.data, &answer));
        // The table still held three rows from the first answer, so this also needs unpack() to
        // replace old contents and not append to them.
        QCOMPARE(answer.rows.size(), 0);
    }

    void objectForms()
    {
        const Reply r = ask(*m_server, packetReq("CalcExec", packRows({"arg"}, {{"SrvReq_ObjectForms"}, {"M-1"}})));
        QCOMPARE(r.status, 0);
        CMDArray links;
        QVERIFY(MDXArrayUnPackN(links.m_h, r.data.constData(), size_t(r.data.size()), 1) == MDX_OK);
        // Count and positions are fixed first, because the reads below take "target" as field 1
        // and "text" as field 2.
        QCOMPARE(MDAFldCount(links.m_h), 3);
        QCOMPARE(MDRFldByNum(links.m_h, 0)->name, "KeyLink");
        QCOMPARE(MDRFldByNum(links.m_h, 1)->name, "target");
        QCOMPARE(MDRFldByNum(links.m_h, 2)->name, "text");
        QCOMPARE(MDARecCount(links.m_h, 0), 2);
        const char* text = nullptr;
        QCOMPARE(MDRGetTextPtr(MDRFldByNum(links.m_h, 2), MDARec(links.m_h, 0, 0), &text), 0);
        QCOMPARE(QByteArray(text), cp1251("Схема фидера"));   // the session codec
        const char* target = nullptr;
        // The second record is read here and the first above, so each of the two links of M-1 is
        // looked at once.
        QCOMPARE(MDRGetTextPtr(MDRFldByNum(links.m_h, 1), MDARec(links.m_h, 0, 1), &target), 0);
        QCOMPARE(QByteArray(target), QByteArray("forms/f1.frm"));

        // An object without links: success with an empty table.
        const Reply none = ask(*m_server, packetReq("CalcExec", packRows({"arg"}, {{"SrvReq_ObjectForms"}, {"S-1"}})));
        QCOMPARE(none.status, 0);
        Table t;
        QVERIFY(unpack(none.data, &t));
        // The columns must be described even when there are no rows, so a client can read the
        // empty table like a full one.
        QCOMPARE(t.fields, QStringList({"KeyLink", "target", "text"}));
        QCOMPARE(t.rows.size(), 0);
    }

    // A missing or broken model: an empty model, one log line, and the
    // server answers (refusing) as usual.
    void badModelFile_data()
    {
        // The reason is a fragment expected inside the log line, not the whole line.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Empty content makes badModelFile() write no file at all, so this row tests absence and
        // not an empty file.
        QTest::newRow("missing") << QByteArray() << "файла нет";
        QTest::newRow("not JSON") << QByteArray("{\"objects\": [") << "ошибка JSON";
        // This is valid JSON, so the parser accepts it and the refusal has to come from the check
        // of the root's type.
        QTest::newRow("root is an array") << QByteArray("[1, 2]") << "корень JSON не объект";
        QTest::newRow("objects not an array") << QByteArray("{\"objects\": {}}") << "\"objects\" не массив";
    }
    void badModelFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        if (!content.isEmpty())
            QVERIFY(writeFile(dir.path() + "/model.json", content));
        // The sink and the directory are declared before the server and so outlive it at the end
        // of the function.
        LogSink log;
        CTavEmbeddedServer server(options(dir.path(), &log));
        // The log is read straight after construction, before any request, so the line must come
        // from loading the model.
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("model.json") && lines.first().contains(reason), qPrintable(lines.first()));
        // The model object must exist even after a failed load; callers then meet an empty model
        // and not a null pointer.
        QVERIFY(server.model() && server.model()->isEmpty());
        QCOMPARE(ask(server, packetReq("RecByKeyLink", "M-1")).status, int(TAV_STATUS_NOT_FOUND));
        // With nothing loaded even "Fields" is unknown, so this table is not built into the
        // server.
        QCOMPARE(ask(server, packetReq("LiteModel", packRows({"kind", "name"}, {{"table", "Fields"}}))).status,
                 int(TAV_STATUS_NOT_FOUND));
    }

    // Entries wrong on their own are skipped with a line each; the rest loads.
    void badEntriesSkipped()
    {
        CTavServerModel model;
        QString error;
        LogSink log;
        // Of the six entries A and C load. The other four give a line each: the second A, the
        // entry without a key, B with a text locId, and the bare 17. Loading still returns true,
        // so success does not mean that every entry was taken.
        QVERIFY(model.loadJson(R"({"objects": [
            {"key": "A", "class": "C1", "name": "a"},
            {"key": "A", "class": "C1", "name": "twice"},
            {"class": "C1"},
            {"key": "B", "class": "C1", "locId": "x"},
            {"key": "C", "class": "C1", "locId": null},
            17
        ]})",
                               &error, log.fn()));
        QCOMPARE(log.take().size(), 4);
        QCOMPARE(model.objectCount(), 2);
        // A null locId is accepted where the text "x" is not: C counts as a measurement but has no
        // valid id.
        QVERIFY(model.object("C")->measurement);
        QVERIFY(!model.object("C")->locId.isValid());
        // Of two entries with the same key the first one stays; the later one does not overwrite
        // it.
        QCOMPARE(model.object("A")->name, QString("a"));
    }

    // The report: one anchor per measurement, fresh values on every writing.
    void reportRegenerated()
    {
        QVERIFY(m_server->regenerateReport());
        QFile f(m_tmp->path() + "/reports/dms-results.html");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString first = QString::fromUtf8(f.readAll());
        // The same QFile is opened again in the loop, and opening fails on a file that is still
        // open.
        f.close();
        QVERIFY(first.contains("<a href=\"keylink=M-1\">Ток фазы А</a>"));
        QVERIFY(first.contains("ПС Северная"));
        // The fixture has one measurement, M-1; the signal and the switch must not get an anchor.
        QCOMPARE(first.count("keylink="), 1);
        // A value drawn again may round to the same text within the same
        // second: a few writings, one of which must differ.
        QString second = first;
        // Stops at the first writing that differs. The test fails only if all twenty give the same
        // text as the first.
        for (int i = 0; i < 20 && second == first; ++i) {
            QVERIFY(m_server->regenerateReport());
            QVERIFY(f.open(QIODevice::ReadOnly));
            second = QString::fromUtf8(f.readAll());
            f.close();
        }
        QVERIFY(second != first);
        QVERIFY(second.contains("<a href=\"keylink=M-1\">Ток фазы А</a>"));
    }

    // The sample data root loads without a complaint, its hints are XML
    // naming known keys, its HTML links and anchors lead to what exists.
    void sampleDataConsistent()
    {
        const QString root = QStringLiteral(EXAMPLES_DIR);
        LogSink log;
        CTavServerModel model;
        QVERIFY(model.load(root + "/model.json", log.fn()));
        // A load can succeed with entries skipped, as badEntriesSkipped() shows, so the log must
        // be empty as well.
        QCOMPARE(log.take(), QStringList());
        // The count is tied to the sample model and has to change with it.
        QCOMPARE(model.reportRows().size(), 300);
        QVERIFY(model.table("Fields") && model.table("Tables"));

        const QStringList classes = {"Tbl_Meas", "Tbl_Signal", "Tbl_Breaker", "Tbl_Transformer"};
        for (const QString& c : classes)
            QVERIFY2(model.table(c), qPrintable(c));
        const CTavServerModel::Table* tables = model.table("Tables");
        // Columns are found by name, so the sample may order the fields of Tables freely.
        const int lat = tables->fieldNames.indexOf("nameLat");
        const int parent = tables->fieldNames.indexOf("parent");
        QStringList equipment;
        for (const auto& row : tables->rows) {
            if (row.at(parent).toString() == "$Tbl_Equipment")
                equipment << row.at(lat).toString();
        }
        // The equipment classes come in the order of the rows in Tables. A new one has to be added
        // here and to the class list above.
        QCOMPARE(equipment, QStringList({"Tbl_Breaker", "Tbl_Transformer"}));

        int hints = 0;
        for (const QString& c : classes) {
            for (const auto& row : model.table(c)->rows) {
                // Column 0 of a class table is taken as the object's key, which must lead back to
                // an object of the model.
                const CTavServerModel::Object* o = model.object(row.at(0).toString());
                QVERIFY(o);
                QXmlStreamReader xml(o->hint);
                while (!xml.atEnd()) {
                    xml.readNext();
                    // Tokens other than start elements have no attributes and give an empty key,
                    // which the next check lets pass.
                    const QString k = xml.attributes().value("KeyLink").toString();
                    QVERIFY2(k.isEmpty() || model.object(k), qPrintable(o->key + " hint: " + k));
                }
                // The loop also ends on a parse error, so only this check tells a finished
                // document from a broken one. An empty hint fails here too, since XML needs a root
                // element.
                QVERIFY2(!xml.hasError(), qPrintable(o->key));
                ++hints;
                for (const CTavServerModel::Link& l : o->links) {
                    // Only HTML targets are looked for on disk; links to other kinds of file are
                    // not checked.
                    if (l.target.endsWith(".html"))
                        QVERIFY2(QFile::exists(root + "/" + l.target), qPrintable(l.target));
                }
            }
        }
        // Each visited object was counted once. An object whose class is missing from the list
        // above would leave the count short, so this shows that the walk covered the whole model.
        QCOMPARE(hints, model.objectCount());

        for (const QString& doc : {QStringLiteral("reports/dms-results.html"), QStringLiteral("reports/equipment.html")}) {
            QFile f(root + "/" + doc);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(f.readAll());
            // Compiled once for both documents; group 1 takes the key up to the closing quote.
            static const QRegularExpression anchor(QStringLiteral("href=\"keylink=([^\"]+)\""));
            int anchors = 0;
            for (auto it = anchor.globalMatch(html); it.hasNext(); ++anchors) {
                const QString key = it.next().captured(1);
                QVERIFY2(model.object(key), qPrintable(doc + ": " + key));
            }
            // Without a lower bound a pattern that matched nothing would pass, since the loop
            // would have no key to check.
            QVERIFY(anchors > 40);
        }
    }
};

// Runs the tests with a QCoreApplication and needs no display. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServerModel)
#include "tst_server_model.moc"
