// Tool objects (thread, states, the three host tools against the scripted
// server) and the lite model.

#include <CLiteModel.h>
#include <CTavCliSes.h>
#include <CTavToolObject.h>
#include <TavTestHost.h>
#include <TavTestTable.h>

#include <QTest>
#include <QTextCodec>
#include <QThread>

#include <atomic>
#include <memory>

using Fault = ScriptedBackend::Fault;

namespace {

// A body that takes a while and notes where it ran.
class SlowTool : public CTavToolObject {
public:
    using CTavToolObject::CTavToolObject;
    // Waits here, not in a base destructor: run() writes members of this class, and they would
    // already be destroyed by the time a base destructor got to wait.
    ~SlowTool() override { wait(); }

    // Atomic because asyncPerformReturnsAtOnce() reads it while run() may still be working. The
    // two plain members below are set before the thread starts or read after it has ended.
    std::atomic<bool> ended{false};
    QThread* ranOn = nullptr;
    int endState = Success;

protected:
    void run() override
    {
        ranOn = QThread::currentThread();
        // Long enough for a caller of Perform(true) to come back and still see ended as false.
        QThread::msleep(100);
        // Stored before ended, so a thread that sees ended as true also sees the final state.
        m_state = endState;
        ended = true;
    }
};

// Both rows carry TablesKey T1, the KeyLink of the one row in tablesTable(). The keys F1 and F2
// are what the by-key lookups below search for.
QByteArray fieldsTable()
{
    return TavTestTable({{"KeyLink", MDX_T_TEXT}, {"TablesKey", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT}})
        .row({"F1", "T1", "value"})
        .row({"F2", "T1", "quality"})
        .pack();
}

QByteArray tablesTable()
{
    return TavTestTable({{"KeyLink", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT}, {"parent", MDX_T_TEXT}})
        .row({"T1", "Breaker", "$Tbl_Equipment"})
        .pack();
}

} // namespace

class TestClientTools : public QObject {
    Q_OBJECT

private slots:
    // A new host for each test keeps scripted replies, faults and recorded requests from carrying
    // over; the tests count on this when they take requests(...).value(0) as their own request.
    void init() { m_host.reset(new TavTestHost); }
    void cleanup() { m_host.reset(); }

    void blockingPerformRunsOnTheToolThread()
    {
        SlowTool tool(m_host->module.get());
        QCOMPARE(tool.Perform(false), int(CTavToolObject::Success));
        QVERIFY(tool.ended);   // returned only after the body ended
        // ranOn is a plain pointer written by the worker; reading it is fine here because the
        // blocking Perform() has already seen the thread end.
        QVERIFY(tool.ranOn && tool.ranOn != QThread::currentThread());
        QVERIFY(tool.isFinished());
    }

    void asyncPerformReturnsAtOnce()
    {
        SlowTool tool(m_host->module.get());
        tool.endState = CTavToolObject::Failure;
        // Counted on this thread: finished() is emitted on the tool's.
        int finished = 0;
        // Connected before Perform() so that the signal can't be missed. With the queued
        // connection the lambda runs from the event loop that QTRY_COMPARE spins, so the plain int
        // needs no lock.
        connect(&tool, &QThread::finished, this, [&] { ++finished; }, Qt::QueuedConnection);
        QCOMPARE(tool.Perform(true), int(CTavToolObject::Running));
        // Holds only because run() sleeps first; with a body that ended at once this check would
        // be a race.
        QVERIFY(!tool.ended);
        QTRY_COMPARE(finished, 1);
        // finished() is emitted shortly before the thread has really ended, so the state is read
        // only after wait().
        QVERIFY(tool.wait(5000));
        // Perform(true) could only answer Running; the real outcome is left in m_state by run().
        QCOMPARE(tool.m_state, int(CTavToolObject::Failure));
    }

    void toolReachesTheOwnersSession()
    {
        SlowTool tool(m_host->module.get());
        QCOMPARE(tool.Ses(), m_host->session.get());
        // With no owner there is no session to reach: Ses() gives null, and WaitResult() must
        // answer false instead of waiting without end or using a null session.
        SlowTool orphan(nullptr);
        QVERIFY(!orphan.Ses());
        MDXCliParam* reply = nullptr;
        QVERIFY(!orphan.WaitResult(&reply, -1));
    }

    void liteModelLoadsTables()
    {
        m_host->backend.setReply("LiteModel", 0,
                                 TavTestData::liteModelReply({{"Fields", fieldsTable()}, {"Tables", tablesTable()}}));
        CToolLiteModel tool(m_host->module.get());
        tool.m_tableNames << "Fields" << "Tables";
        QCOMPARE(tool.Perform(false), int(CTavToolObject::Success));
        QVERIFY(tool.m_runTime >= 0);

        QList<QByteArray> fields;
        QList<QVariantList> rows;
        // The request body is itself a packed table, so it is unpacked with the same helper that
        // reads replies.
        QVERIFY(TavTestTable::unpack(m_host->backend.requests("LiteModel").value(0).body, &fields, &rows));
        QCOMPARE(fields, (QList<QByteArray>{"kind", "name"}));
        // One row for each name asked for, with "table" in the kind column; the by-keys test below
        // gets "key" there instead.
        QCOMPARE(rows, (QList<QVariantList>{{QByteArray("table"), QByteArray("Fields")},
                                            {QByteArray("table"), QByteArray("Tables")}}));

        QVERIFY(tool.m_model);
        QCOMPARE(tool.m_model->tableCount(), 2);
        CModelTable* t = tool.m_model->GetTableByName("Tables");
        QVERIFY(t);
        QCOMPARE(t->m_name, std::string("Tables"));
        // The record must come through unpacking unchanged, down to the "$" prefix in the parent
        // column.
        QCOMPARE(TavTestTable::rowsOf(t->m_arr.m_h),
                 (QList<QVariantList>{{QByteArray("T1"), QByteArray("Breaker"), QByteArray("$Tbl_Equipment")}}));
        // The session must not be left holding a reply once the tool is done, so the model has to
        // stand on its own data.
        QCOMPARE(m_host->session->heldReplies(), 0);
    }

    void liteModelByKeys()
    {
        m_host->backend.setReply("LiteModel", 0, TavTestData::liteModelReply({{"Fields", fieldsTable()}}));
        CToolLiteModel tool(m_host->module.get());
        tool.m_keys << "k4" << "k1";
        QCOMPARE(tool.Perform(false), int(CTavToolObject::Success));
        QList<QVariantList> rows;
        QVERIFY(TavTestTable::unpack(m_host->backend.requests("LiteModel").value(0).body, nullptr, &rows));
        // The keys went in as k4, k1 and are sent as k1, k4: the request is sorted, not in the
        // order of insertion.
        QCOMPARE(rows, (QList<QVariantList>{{QByteArray("key"), QByteArray("k1")},
                                            {QByteArray("key"), QByteArray("k4")}}));
        TModelRecord found[3];
        // There is room for three records but only the second row of Fields has the key F2, so the
        // count is 1 and just found[0] is filled.
        QCOMPARE(tool.m_model->GetRecordsByKey("F2", found, 3), 1);
        QCOMPARE(found[0].table, tool.m_model->GetTableByName("Fields"));
    }

    void takenModelOutlivesTheTool()
    {
        m_host->backend.setReply("LiteModel", 0, TavTestData::liteModelReply({{"Fields", fieldsTable()}}));
        auto tool = std::make_unique<CToolLiteModel>(m_host->module.get());
        QCOMPARE(tool->Perform(false), int(CTavToolObject::Success));
        std::unique_ptr<CLiteModel> model(tool->m_model);
        // Completes the handover: the unique_ptr owns the model now, and a tool still pointing at
        // it could delete it a second time.
        tool->m_model = nullptr;
        tool.reset();
        // The model is read after the tool is gone. A null output with a maximum of 0 asks for the
        // count alone.
        QCOMPARE(model->GetRecordsByKey("F1", nullptr, 0), 1);
    }

    void toolFailures_data()
    {
        QTest::addColumn<QByteArray>("request");
        // The fault travels as an int because the enum is not registered as a meta type;
        // toolFailures() casts it back.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("data");
        // A reply that would succeed by itself. Rows that use it fail through their fault or
        // status alone, so each proves that one cause is enough.
        const QByteArray goodModel = TavTestData::liteModelReply({{"Fields", fieldsTable()}});
        // The outer reply unpacks and only the table inside it is bad, which tests a later step
        // than the "garbage" row does.
        const QByteArray badTable = TavTestData::liteModelReply({{"Fields", "not a packed array"}});
        const QByteArray table = fieldsTable();
        struct Row {
            const char* name;
            const char* request;
            Fault fault;
            int status;
            QByteArray data;
        };
        const Row rows[] = {
            {"model: refused", "LiteModel", Fault::Refuse, 0, goodModel},
            {"model: link drops", "LiteModel", Fault::DropLink, 0, goodModel},
            {"model: no block", "LiteModel", Fault::NullBlock, 0, goodModel},
            {"model: status 2", "LiteModel", Fault::NoFault, 2, goodModel},
            {"model: reply does not unpack", "LiteModel", Fault::NoFault, 0, "garbage"},
            {"model: a table does not unpack", "LiteModel", Fault::NoFault, 0, badTable},
            {"calc: refused", "CalcExec", Fault::Refuse, 0, table},
            {"calc: link drops", "CalcExec", Fault::DropLink, 0, table},
            {"calc: status 1", "CalcExec", Fault::NoFault, 1, table},
            {"calc: result does not unpack", "CalcExec", Fault::NoFault, 0, "garbage"},
            {"hint: refused", "ObjectHint", Fault::Refuse, 0, "<a/>"},
            {"hint: status 2", "ObjectHint", Fault::NoFault, 2, "<a/>"},
            {"hint: empty", "ObjectHint", Fault::NoFault, 0, ""},
            {"hint: no block", "ObjectHint", Fault::NullBlock, 0, "<a/>"},
        };
        for (const Row& r : rows)
            QTest::newRow(r.name) << QByteArray(r.request) << int(r.fault) << r.status << r.data;
    }
    void toolFailures()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, fault);
        QFETCH(int, status);
        QFETCH(QByteArray, data);
        m_host->backend.setReply(request, status, data);
        // Set for every row, also with NoFault, where the status or the data has to cause the
        // failure.
        m_host->backend.setFault(request, Fault(fault), 20);

        std::unique_ptr<CTavToolObject> tool;
        // The request name picks the tool; whatever is neither LiteModel nor CalcExec is taken as
        // ObjectHint.
        if (request == "LiteModel") {
            auto* t = new CToolLiteModel(m_host->module.get());
            t->m_tableNames << "Fields";
            tool.reset(t);
        } else if (request == "CalcExec") {
            auto* t = new CTavToolCalcExec(m_host->module.get());
            t->m_calcName = "SrvReq_ObjectForms";
            tool.reset(t);
        } else {
            auto* t = new CTavToolObjectHint(m_host->module.get());
            t->m_args << "K7";
            tool.reset(t);
        }
        // Refusal, lost link, missing block, nonzero status and unreadable data all end in the
        // same Failure.
        QCOMPARE(tool->Perform(false), int(CTavToolObject::Failure));
        // Just one of the three casts succeeds in each row, so each tool is checked for its own
        // form of "no result": a null model, an empty variant or an empty answer.
        if (auto* t = qobject_cast<CToolLiteModel*>(tool.get()))
            QVERIFY(!t->m_model);
        if (auto* t = qobject_cast<CTavToolCalcExec*>(tool.get()))
            QCOMPARE(int(t->m_result.type), int(CVAR_EMPTY));
        if (auto* t = qobject_cast<CTavToolObjectHint*>(tool.get()))
            QVERIFY(t->m_answer.isEmpty());
        // Failure paths must give back a reply too, even one that arrived and then did not unpack.
        QCOMPARE(m_host->session->heldReplies(), 0);
    }

    void calcExecSendsNameAndArguments()
    {
        // Encoded with the session's codec, so the key can be compared byte for byte with what
        // reaches the server.
        const QByteArray key = m_host->session->codec()->fromUnicode(QStringLiteral("Ключ7"));
        m_host->backend.setReply(
            "CalcExec", 0,
            TavTestTable({{"KeyLink", MDX_T_TEXT}, {"target", MDX_T_TEXT}, {"text", MDX_T_TEXT}})
                .row({key, "forms/f1.frm", "Форма"})
                .pack());
        CTavToolCalcExec tool(m_host->module.get());
        QCOMPARE(tool.objectName(), QStringLiteral("CalcExec"));
        QCOMPARE(int(tool.m_input.type), int(CVAR_EMPTY));
        tool.m_calcName = "SrvReq_ObjectForms";
        // Makes an array of two elements, which must exist before the next lines write through
        // arr.ptr[0] and arr.ptr[1]. Zero means success for these setters.
        QCOMPARE(CVarSetArr(&tool.m_input, 2), 0);
        QCOMPARE(CVarSetStr(&tool.m_input.arr.ptr[0], key.constData(), key.size()), 0);
        QCOMPARE(CVarSetInt(&tool.m_input.arr.ptr[1], -42), 0);
        QCOMPARE(tool.Perform(false), int(CTavToolObject::Success));

        QList<QByteArray> fields;
        QList<QVariantList> rows;
        QVERIFY(TavTestTable::unpack(m_host->backend.requests("CalcExec").value(0).body, &fields, &rows));
        QCOMPARE(fields, (QList<QByteArray>{"arg"}));
        // The calculation name goes first, then the array elements in order, each as text in the
        // one column: the integer -42 arrives as "-42" and the key keeps its bytes.
        QCOMPARE(rows, (QList<QVariantList>{{QByteArray("SrvReq_ObjectForms")}, {key}, {QByteArray("-42")}}));

        QCOMPARE(int(tool.m_result.type), int(CVAR_TABLE));
        const QList<QVariantList> result = TavTestTable::rowsOf(tool.m_result.table);
        QCOMPARE(result.size(), 1);
        // Column 1 is target, the second field of the scripted table.
        QCOMPARE(result[0][1].toByteArray(), QByteArray("forms/f1.frm"));
        QCOMPARE(m_host->session->heldReplies(), 0);
    }

    void objectHintAnswersTheHintBytes()
    {
        const QByteArray hint = QStringLiteral("<Hint><A KeyLink=\"k1\" name=\"Выключатель\"/></Hint>").toUtf8();
        m_host->backend.setReply("ObjectHint", 0, hint);
        CTavToolObjectHint tool(m_host->module.get());
        tool.m_args << QStringLiteral("Ключ").toUtf8();
        QCOMPARE(tool.Perform(false), int(CTavToolObject::Success));
        // The single argument is the whole body, as raw bytes; there is no table around it as in
        // the other two tools.
        QCOMPARE(m_host->backend.requests("ObjectHint").value(0).body, QStringLiteral("Ключ").toUtf8());
        QCOMPARE(tool.m_answer, hint);
    }

    void liteModelRecordsByKey()
    {
        CLiteModel model;
        CModelTable* a = model.AddTable("A");
        // Adding a name that is already there returns the existing table, not a second one.
        QCOMPARE(model.AddTable("A"), a);
        // Two of these three records match "k", and table B adds one more, which gives the total
        // of 3 below.
        QVERIFY(TavTestTable({{"KeyLink", MDX_T_TEXT}}).row({"k"}).row({"other"}).row({"k"}).fill(a->m_arr.m_h));
        CModelTable* b = model.AddTable("B");
        // KeyLink is the second column here, so the lookup has to find it by name and not by
        // position.
        QVERIFY(TavTestTable({{"name", MDX_T_TEXT}, {"KeyLink", MDX_T_TEXT}}).row({"x", "k"}).fill(b->m_arr.m_h));
        // Has no fields at all; the lookup must pass over it without failing or counting anything.
        model.AddTable("NoKeyField");
        // Arrays built by hand get a key so that their records can be walked.
        MDXKeyDef def;
        qstrcpy(def.fields, "KeyLink");
        QVERIFY(MDAKeyAdd(a->m_arr.m_h, 1, &def) >= 0);
        QVERIFY(MDAKeyAdd(b->m_arr.m_h, 1, &def) >= 0);

        TModelRecord out[2];
        QCOMPARE(model.GetRecordsByKey("k", out, 2), 3);   // counts all, writes up to max
        QVERIFY(out[0].table && out[1].table && out[0].rec && out[1].rec);
        QCOMPARE(model.GetRecordsByKey("k", nullptr, 0), 3);
        QCOMPARE(model.GetRecordsByKey("K", nullptr, 0), 0);   // exact bytes
        // An empty key matches nothing.
        QCOMPARE(model.GetRecordsByKey("", nullptr, 0), 0);
        model.Clear();
        QCOMPARE(model.tableCount(), 0);
        QVERIFY(!model.GetTableByName("A"));
    }

private:
    // Tools are locals of the tests, so they are destroyed before cleanup() drops the host whose
    // module they were given.
    std::unique_ptr<TavTestHost> m_host;
};

QTEST_MAIN(TestClientTools)
#include "tst_client_tools.moc"
