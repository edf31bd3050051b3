/*
 * Runs the key lookups GetRecByKey, isMeas and isEquipment, and the loading of the Fields and
 * Tables tables, against a scripted backend in place of a server. A test scripts the replies
 * first, then calls loadTables, and then passes the view's Tables pointer to isEquipment, so that
 * order matters. The data functions give a key and the expected answers. The tests compare these
 * with the results, and also check how many requests went out and that no reply is still held
 * afterwards.
 */
#include "MenuHost.h"
#include "ModelLookup.h"

#include <CLiteModel.h>
#include <CTavToolObject.h>

#include <QtTest>

#include <string>

namespace {

using Fault = ScriptedBackend::Fault;

// What each lookup answers for one key.
struct LookupCase {
    // The rows below fill this struct by position, so a new member belongs at the end; put in
    // between, it would shift the values of the existing rows.
    QByteArray key;
    bool found = false;      // GetRecByKey
    bool meas = false;       // isMeas
    int locId = -7;          // written by isMeas (-7: left untouched)
    bool equipment = false;  // isEquipment
};

// The key definitions of an array, in key order, as the packed text lists
// them (the trailing "k<opt> <len>:<fields>" lines).
QList<QByteArray> keyDefs(MDAHandle h)
{
    std::string packed;
    if (MDXArrayPack(h, packed) != MDX_OK)
        return {};
    const QByteArray text = QByteArray::fromStdString(packed);
    // The fourth number of the first line is the key count. If it is missing, value(3) gives an
    // empty array, toInt() gives 0 and the result is an empty list.
    const QList<QByteArray> header = text.left(text.indexOf('\n')).split(' ');
    const int keys = header.value(3).toInt();
    QList<QByteArray> lines = text.split('\n');
    // A final newline makes split() add an empty last element, which would move the window counted
    // back from the end by one line.
    if (lines.last().isEmpty())
        lines.removeLast();
    // The key lines come last: with 6 lines and 2 keys the loop takes indexes 4 and 5. From "k0
    // 7:KeyLink" the part after the colon, "KeyLink", is kept.
    QList<QByteArray> defs;
    for (int i = lines.size() - keys; i < lines.size(); ++i)
        defs.append(lines[i].mid(lines[i].indexOf(':') + 1));
    return defs;
}

} // namespace

// addColumn and QFETCH carry the struct through QVariant, which needs this declaration. It has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(LookupCase)

class TestModelLookup : public QObject {
    Q_OBJECT
private slots:
    void lookups_data();
    void lookups();
    void failedExchanges_data();
    void failedExchanges();
    void noSession();
    void loadTablesKeys_data();
    void loadTablesKeys();
    void loadTablesWithoutModel();
};

// Values in a row: key, found, measurement, location id, equipment. The id stays at -7 unless
// isMeas answers true; "MN" is a measurement whose id has no value, and for it 0 is written.
void TestModelLookup::lookups_data()
{
    QTest::addColumn<LookupCase>("c");
    auto row = [](const char* name, LookupCase c) { QTest::newRow(name) << c; };
    row("measurement", {"M7", true, true, 42, false});
    row("measurement without location id value", {"MN", true, true, 0, false});
    row("signal", {"S1", true, false, -7, false});
    row("equipment", {"E1", true, false, -7, true});
    row("equipment, Windows-1251 class name", {QStringLiteral("Ш1").toUtf8(), true, false, -7, true});
    row("parent differs in letter case only", {"E2", true, false, -7, false});
    row("last record's class counts", {"E3", true, false, -7, true});
    row("class name not in Tables", {"X1", true, false, -7, false});
    row("class without parent value", {"TR", true, false, -7, false});
    row("class name absent in one record", {"N1", true, false, -7, false});
    row("non-zero status", {"BAD", false, false, -7, false});
    row("empty array", {"EMPTY", false, false, -7, false});
    row("unknown key", {"NOPE", false, false, -7, false});
    row("data that does not unpack", {"GARBAGE", false, false, -7, false});
    row("empty key", {"", false, false, -7, false});
}

void TestModelLookup::lookups()
{
    QFETCH(LookupCase, c);
    MenuHost host;
    scriptModel(host.backend);
    host.view->loadTables();
    QVERIFY(host.view->m_tablesTable);
    // Drops what loadTables sent, so that the counts below start from zero.
    host.backend.clearRequests();

    {
        CMDArray records;
        QCOMPARE(GetRecByKey(&host.session, c.key.toStdString(), records), c.found);
        // Sent even for an empty key, with the key bytes as body.
        QCOMPARE(host.backend.requestCount("RecByKeyLink"), 1);
        QCOMPARE(host.backend.requests().last().body, c.key);
        // The records array is still in scope here, so the reply has to be given back even while
        // the caller goes on using the result.
        QCOMPARE(host.session.heldReplies(), 0);
    }

    const QString key = QString::fromUtf8(c.key);
    int locId = -7;
    QCOMPARE(isMeas(&host.session, key, &locId), c.meas);
    QCOMPARE(locId, c.locId);
    // The location id is optional: with a null pointer the answer must be the same.
    QCOMPARE(isMeas(&host.session, key, nullptr), c.meas);
    QCOMPARE(isEquipment(&host.session, host.view->m_tablesTable, key), c.equipment);

    // No request for an empty key; one per call otherwise.
    QCOMPARE(host.backend.requestCount("RecByKeyLink"), c.key.isEmpty() ? 1 : 4);
    QCOMPARE(host.session.heldReplies(), 0);
}

void TestModelLookup::failedExchanges_data()
{
    // The fault travels as an int, so the enum needs no metatype declaration; the test casts it
    // back.
    QTest::addColumn<int>("fault");
    QTest::newRow("send refused") << int(Fault::Refuse);
    QTest::newRow("reply without block") << int(Fault::NullBlock);
    QTest::newRow("link drops while waiting") << int(Fault::DropLink);
}

void TestModelLookup::failedExchanges()
{
    QFETCH(int, fault);
    MenuHost host;
    scriptModel(host.backend);
    host.view->loadTables();
    // Set after loadTables and for this request name alone. The tables are therefore in place, and
    // E1 would count as equipment if its reply came.
    host.backend.setFault("RecByKeyLink", Fault(fault), 5);

    CMDArray records;
    QVERIFY(!GetRecByKey(&host.session, "M7", records));
    int locId = -7;
    QVERIFY(!isMeas(&host.session, QStringLiteral("M7"), &locId));
    QCOMPARE(locId, -7);
    QVERIFY(!isEquipment(&host.session, host.view->m_tablesTable, QStringLiteral("E1")));
    QCOMPARE(host.session.heldReplies(), 0);
}

void TestModelLookup::noSession()
{
    MenuHost host;
    scriptModel(host.backend);
    CMDArray records;
    QVERIFY(!GetRecByKey(nullptr, "M7", records));
    int locId = -7;
    QVERIFY(!isMeas(nullptr, QStringLiteral("M7"), &locId));
    QCOMPARE(locId, -7);
    QVERIFY(!isEquipment(nullptr, nullptr, QStringLiteral("E1")));
    // A known piece of equipment without the Tables table is not equipment.
    QVERIFY(!isEquipment(&host.session, nullptr, QStringLiteral("E1")));
    // The one request comes from the call with a real session: E1 is asked for although the table
    // is null. The three calls without a session send nothing.
    QCOMPARE(host.backend.requestCount("RecByKeyLink"), 1);
    QCOMPARE(host.session.heldReplies(), 0);
}

// Keys the packed tables bring along. The expected keys after loading are the same for all three
// rows, whatever was there before.
void TestModelLookup::loadTablesKeys_data()
{
    QTest::addColumn<QList<QByteArray>>("keysBefore");
    QTest::newRow("three keys") << QList<QByteArray>{"nameLat", "KeyLink", "parent"};
    QTest::newRow("one key") << QList<QByteArray>{"nameLat"};
    QTest::newRow("none packed (record order key)") << QList<QByteArray>{};
}

void TestModelLookup::loadTablesKeys()
{
    QFETCH(QList<QByteArray>, keysBefore);
    TavTestTable fields({{"KeyLink", MDX_T_TEXT}, {"TablesKey", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT}});
    fields.row({"F2", "T2", "b"}).row({"F1", "T1", "a"});
    TavTestTable tables({{"KeyLink", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT}, {"parent", MDX_T_TEXT}});
    // By KeyLink the first record is T1 ("Meas"), by nameLat it is T2 ("Breakers"). The read
    // through key 1 at the end of the test can thus tell the two orderings apart.
    tables.row({"T2", "Breakers", "$Tbl_Equipment"}).row({"T1", "Meas", "$Tbl_Meas"});
    for (const QByteArray& k : keysBefore) {
        // The same orderings on Fields (it has TablesKey where Tables has parent).
        fields.key(k == "parent" ? QByteArray("TablesKey;nameLat") : k);
        tables.key(k);
    }

    MenuHost host;
    host.backend.setReply("LiteModel", 0, TavTestData::liteModelReply({{"Fields", fields.pack()}, {"Tables", tables.pack()}}));
    host.view->loadTables();

    CToolLiteModel* tool = host.view->m_liteModelTool;
    QVERIFY(tool);
    QCOMPARE(tool->objectName(), QStringLiteral("LiteModel"));
    QCOMPARE(tool->m_tableNames, QStringList({"Fields", "Tables"}));
    QVERIFY(tool->m_model);
    // The view holds the model's own table objects, not copies, so these pointers depend on the
    // tool's model staying alive.
    QCOMPARE(host.view->m_fieldsTable, tool->m_model->GetTableByName("Fields"));
    QCOMPARE(host.view->m_tablesTable, tool->m_model->GetTableByName("Tables"));

    // Position counts as well as content: KeyLink is key 0 and the second ordering key 1. Keys
    // that came packed, such as "parent", must be gone.
    QCOMPARE(keyDefs(host.view->m_fieldsTable->m_arr.m_h), QList<QByteArray>({"KeyLink", "TablesKey;nameLat"}));
    QCOMPARE(keyDefs(host.view->m_tablesTable->m_arr.m_h), QList<QByteArray>({"KeyLink", "nameLat"}));
    // The current key is what the last key call answered: an unpacked
    // array has at least one key, so a deletion always came last.
    QCOMPARE(host.view->m_fieldsTable->m_key, 0);
    QCOMPARE(host.view->m_tablesTable->m_key, 0);

    // Key 1 of Tables is the one the equipment test seeks in.
    const MDXRec* first = MDARec(host.view->m_tablesTable->m_arr.m_h, 1, 0);
    const char* name = nullptr;
    QCOMPARE(MDRGetTextPtr(MDRFldByName(host.view->m_tablesTable->m_arr.m_h, "nameLat"), first, &name), int(MDX_OK));
    QCOMPARE(QByteArray(name), QByteArray("Breakers"));
}

void TestModelLookup::loadTablesWithoutModel()
{
    MenuHost host;
    // A non-zero status and no data: the tool object is still created, but both table pointers
    // stay null.
    host.backend.setReply("LiteModel", 3);
    host.view->loadTables();
    QVERIFY(host.view->m_liteModelTool);
    QCOMPARE(host.view->m_fieldsTable, nullptr);
    QCOMPARE(host.view->m_tablesTable, nullptr);

    // A model without "Tables": the equipment test answers false.
    MenuHost partial;
    scriptModel(partial.backend);
    // Replaces just the model reply that scriptModel set up. E1 is still known to the server, so
    // the false answer comes from the missing table.
    partial.backend.setReply("LiteModel", 0, TavTestData::liteModelReply({{"Fields", MenuModel::fieldsTable()}}));
    partial.view->loadTables();
    QVERIFY(partial.view->m_fieldsTable);
    QCOMPARE(partial.view->m_tablesTable, nullptr);
    QVERIFY(!isEquipment(&partial.session, partial.view->m_tablesTable, QStringLiteral("E1")));
    QCOMPARE(partial.session.heldReplies(), 0);
}

QTEST_MAIN(TestModelLookup)
#include "tst_model_lookup.moc"
