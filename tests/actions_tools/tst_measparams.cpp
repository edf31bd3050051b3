/*
 * Runs CToolMeasParams against a scripted backend and checks the request it sends, the state it
 * ends in and the text it keeps. The caller sets m_locId, Perform sends it as the body "locId=N",
 * and the answer's text ends up in m_measParams. The run ends in state 2 for status 0 with
 * non-empty text; the other answers and the failed exchanges tried here end in state 3 with
 * m_measParams empty. Replies of an unusual shape are built field by field in rawBlock.
 */
#include "CToolMeasParams.h"
#include "ScriptedBackend.h"
#include "TavTestHost.h"

#include <QtTest>

#include <climits>

namespace {

using Fault = ScriptedBackend::Fault;

// How the answer block is made.
enum class Block {
    Standard,     // status and data through the usual reply maker
    RawText,      // status 0, data text stored with its full length (may hold NUL bytes)
    NullText,     // status 0, data field present, value absent
    NoDataField,  // status 0, only two fields
};

// Filled by position in the rows below. The data member is what the server sends, params what the
// tool must have kept; they differ where the text holds a zero byte or the run fails.
struct EndStateRow {
    Block block = Block::Standard;
    int status = 0;
    QByteArray data;
    Fault fault = Fault::NoFault;
    int delayMs = 0;
    int state = 0;             // expected state after the run
    QByteArray params;         // expected m_measParams
};

// Builds an answer by hand in the usual field order: 0 is the status, 1 is reserved, 2 is the
// data. Each call creates a new block and hands it to the caller.
MDXCliParam* rawBlock(Block block, const QByteArray& text)
{
    MDXCliParam* prm = MDXPrmCreate(1);
    MDXPrmFldAdd(prm, "status", MDX_T_INT32);
    MDXPrmFldAdd(prm, "reserved", MDX_T_INT32);
    MDRSetInt32(MDRFldByNum(prm, 0), prm, 0);
    MDRSetInt32(MDRFldByNum(prm, 1), prm, 0);
    if (block == Block::NoDataField)
        return prm;
    // The text is stored with text.size(), so "a=1\0b=2" goes in with all 7 bytes instead of
    // ending at the zero byte.
    MDXPrmFldAdd(prm, "data", MDX_T_TEXT);
    if (block == Block::NullText)
        MDRSetNull(MDRFldByNum(prm, 2), prm);
    else
        MDRSetText(MDRFldByNum(prm, 2), prm, text.constData(), text.size());
    return prm;
}

} // namespace
Q_DECLARE_METATYPE(EndStateRow)

class TestMeasParams : public QObject {
    Q_OBJECT
private slots:
    void identity();
    void requestBody_data();
    void requestBody();
    void endStates_data();
    void endStates();
};

void TestMeasParams::identity()
{
    TavTestHost host;
    CToolMeasParams tool(host.module.get());
    QCOMPARE(QByteArray(tool.metaObject()->className()), QByteArray("CToolMeasParams"));
    // qt_metacast gives the object's own address for a class name it knows and null for others.
    QCOMPARE(tool.qt_metacast("CToolMeasParams"), static_cast<void*>(&tool));
    QVERIFY(qobject_cast<CTavToolObject*>(&tool));
    QCOMPARE(tool.objectName(), QStringLiteral("measparams"));
    QCOMPARE(tool.m_owner, host.module.get());
    QCOMPARE(tool.m_locId, 0);
    QVERIFY(tool.m_measParams.isEmpty());

    // The exchange belongs to a running body only.
    tool.LoadMeasParams();
    QCOMPARE(host.backend.requestCount(), 0);
    QCOMPARE(tool.m_state, int(CTavToolObject::Idle));
}

void TestMeasParams::requestBody_data()
{
    QTest::addColumn<int>("locId");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("42") << 42 << QByteArray("locId=42");
    QTest::newRow("-5") << -5 << QByteArray("locId=-5");
    QTest::newRow("0") << 0 << QByteArray("locId=0");
    QTest::newRow("largest") << INT_MAX << QByteArray("locId=2147483647");
    // The longest body possible: 6 characters for "locId=" and 11 for the number make 17, or 18
    // bytes as a C string with its terminating zero.
    QTest::newRow("smallest") << INT_MIN << QByteArray("locId=-2147483648");
}

void TestMeasParams::requestBody()
{
    QFETCH(int, locId);
    QFETCH(QByteArray, body);
    TavTestHost host;
    // The text must not be empty, or the run would end as a failure although the request was
    // right.
    host.backend.setReply("MeasParams", 0, "value=1");
    CToolMeasParams tool(host.module.get());
    tool.m_locId = locId;
    tool.Perform(false);

    const QList<ScriptedBackend::Request> sent = host.backend.requests("MeasParams");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).kind, TavRequest::Packet);
    QCOMPARE(sent.at(0).body, body);
    QCOMPARE(sent.at(0).body.size(), body.size());
    // Counted over all request names, so nothing went out besides the one MeasParams packet.
    QCOMPARE(host.backend.requestCount(), 1);
    QCOMPARE(tool.m_state, int(CTavToolObject::Success));
}

void TestMeasParams::endStates_data()
{
    QTest::addColumn<EndStateRow>("row");
    const QByteArray block = QStringLiteral("kind=meas\nname=Напряжение\nunit=кВ\n").toUtf8();
    auto row = [](const char* name, EndStateRow r) { QTest::newRow(name) << r; };

    row("parameter block", {Block::Standard, 0, block, Fault::NoFault, 0, 2, block});
    // The lengths 7 and 4 are given because a plain literal would end at the zero byte. The tool
    // reads up to that byte: 3 characters remain here, none in the next row, which then fails like
    // an empty text.
    row("zero byte inside", {Block::RawText, 0, QByteArray("a=1\0b=2", 7), Fault::NoFault, 0, 2, "a=1"});
    row("zero byte first", {Block::RawText, 0, QByteArray("\0a=1", 4), Fault::NoFault, 0, 3, ""});
    // The block is sent along with the bad status, which shows that its text is not taken over.
    row("non-zero status", {Block::Standard, 3, block, Fault::NoFault, 0, 3, ""});
    row("unknown request", {Block::Standard, 1, "", Fault::NoFault, 0, 3, ""});
    row("empty text", {Block::Standard, 0, "", Fault::NoFault, 0, 3, ""});
    row("absent text", {Block::NullText, 0, "", Fault::NoFault, 0, 3, ""});
    row("no data field", {Block::NoDataField, 0, "", Fault::NoFault, 0, 3, ""});
    row("reply without block", {Block::Standard, 0, block, Fault::NullBlock, 0, 3, ""});
    row("refused send", {Block::Standard, 0, block, Fault::Refuse, 0, 3, ""});
    // The 30 ms is also the least run time the test accepts, so the tool must have been waiting
    // when the link went.
    row("dropped link", {Block::Standard, 0, block, Fault::DropLink, 30, 3, ""});
    row("slow answer", {Block::Standard, 0, block, Fault::Delay, 40, 2, block});
    row("slow failure", {Block::Standard, 4, block, Fault::Delay, 40, 3, ""});
}

void TestMeasParams::endStates()
{
    QFETCH(EndStateRow, row);
    TavTestHost host;
    if (row.block == Block::Standard) {
        host.backend.setReply("MeasParams", row.status, row.data);
    } else {
        const Block kind = row.block;
        const QByteArray data = row.data;
        // The values are captured by copy and a new block is made whenever the backend asks for
        // one.
        host.backend.setRawReply("MeasParams", [kind, data] { return rawBlock(kind, data); });
    }
    if (row.fault != Fault::NoFault)
        host.backend.setFault("MeasParams", row.fault, row.delayMs);

    CToolMeasParams tool(host.module.get());
    tool.m_locId = 7;
    // A value that no run can give. In the rows without a delay the check for at least 0 would
    // otherwise pass even if nothing had been written.
    tool.m_runTime = -1;
    QCOMPARE(tool.Perform(false), row.state);

    QCOMPARE(tool.m_state, row.state);
    QCOMPARE(tool.m_measParams, row.params);
    QCOMPARE(tool.m_locId, 7);
    QVERIFY(tool.isFinished());
    // The run time is written on every way out.
    QVERIFY2(tool.m_runTime >= row.delayMs, qPrintable(QString::number(tool.m_runTime)));
    // A refused send does not count as a request; the backend counts it separately.
    QCOMPARE(host.backend.requestCount("MeasParams"), row.fault == Fault::Refuse ? 0 : 1);
    QCOMPARE(host.backend.refusedCount(), row.fault == Fault::Refuse ? 1 : 0);
}

QTEST_MAIN(TestMeasParams)
#include "tst_measparams.moc"
