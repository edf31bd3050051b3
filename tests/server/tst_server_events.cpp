// File events of the embedded server: changes by other processes and by
// the server itself raise 621 once the writing settles, deletions 622;
// messages reach a subscribed module on the GUI thread.

#include "CTavCliAbo.h"
#include "CTavCliApp.h"
#include "CTavCliMod.h"
#include "CTavCliSes.h"
#include "CTavEmbeddedServer.h"
#include "ServerTestUtil.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QThread>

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

namespace {

// Runs a shell command as another process and waits for it to end.
bool shell(const QString& command, const QString& cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A module that records the messages it receives and the thread they came on.
class RecordingModule : public CTavCliMod {
public:
    using CTavCliMod::CTavCliMod;
    int MessageData(MDXCliParam* msg) override
    {
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        texts << textField(msg, 5);
        return 1;
    }
    QList<QByteArray> texts;
    bool onGuiThread = true;
};

} // namespace

class TestServerEvents : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_root;
    EventSink m_events;
    std::unique_ptr<CTavEmbeddedServer> m_server;

    void startServer()
    {
        m_server = std::make_unique<CTavEmbeddedServer>(options(m_root, nullptr, true));
        m_server->setEventSink(m_events.fn());
    }

    // Waits until a marker file written after everything else has been
    // reported: every event due before it has arrived by then.
    void drain()
    {
        static int n = 0;
        const QByteArray name = "marker" + QByteArray::number(++n) + ".txt";
        QVERIFY(shell("printf m > " + name, m_root));
        QTRY_COMPARE(m_events.count(621, "DIR=(null),FNAME=" + name), 1);
    }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_root = m_tmp->path();
        QVERIFY(writeFile(m_root + "/reports/old.html", "old"));
        QVERIFY(writeFile(m_root + "/top.html", "top"));
        m_events.events.clear();
    }
    void cleanup() { m_server.reset(); }

    // Another process writes a file in several steps: exactly one 621
    // with the file's directory and name.
    void externalWriteRaisesOne621_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("new file in a subdirectory")
            << "printf '<p>1</p>' > reports/new.html; printf '<p>2</p>' >> reports/new.html"
            << QByteArray("DIR=(reports),FNAME=new.html");
        QTest::newRow("existing file rewritten")
            << "printf a > reports/old.html; printf b >> reports/old.html; printf c >> reports/old.html"
            << QByteArray("DIR=(reports),FNAME=old.html");
        QTest::newRow("file at the root") << "printf x > top.html" << QByteArray("DIR=(null),FNAME=top.html");
        QTest::newRow("new directory") << "mkdir -p a/b && printf x > a/b/c.html"
                                       << QByteArray("DIR=(a/b),FNAME=c.html");
        QTest::newRow("replaced by rename") << "printf new > reports/.tmp && mv reports/.tmp reports/old.html"
                                            << QByteArray("DIR=(reports),FNAME=old.html");
    }
    void externalWriteRaisesOne621()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, text);
        startServer();
        QVERIFY(shell(command, m_root));
        QTRY_COMPARE(m_events.count(621, text), 1);
        drain();
        QCOMPARE(m_events.count(621, text), 1);
        QCOMPARE(m_events.count(622, text), 0);
    }

    // A burst of writes with pauses shorter than the settle time is one event.
    void burstCoalesced()
    {
        startServer();
        QVERIFY(shell("for i in 1 2 3 4 5 6 7 8; do printf \"$i\" >> reports/old.html; sleep 0.02; done", m_root));
        QTRY_COMPARE(m_events.count(621, "DIR=(reports),FNAME=old.html"), 1);
        drain();
        QCOMPARE(m_events.count(621, "DIR=(reports),FNAME=old.html"), 1);
    }

    // A report rewritten every 100 ms never settles for the settle time;
    // it is still announced within the longest delay, while the writing
    // goes on, and again later.
    void rewrittenWithoutPauseStillRaised()
    {
        CTavEmbeddedServer::Options o = options(m_root, nullptr, true);
        o.maxDelayMs = 1000;
        m_server = std::make_unique<CTavEmbeddedServer>(o);
        m_server->setEventSink(m_events.fn());
        QProcess writer;
        writer.setWorkingDirectory(m_root);
        writer.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("i=0; while [ $i -lt 60 ]; do printf \"<p>$i</p>\" > reports/old.html; "
                                     "sleep 0.1; i=$((i+1)); done")});
        QVERIFY(writer.waitForStarted());
        const QByteArray text = "DIR=(reports),FNAME=old.html";
        QTRY_VERIFY_WITH_TIMEOUT(m_events.count(621, text) >= 2 || writer.state() == QProcess::NotRunning, 10000);
        const bool stillWriting = writer.state() != QProcess::NotRunning;
        writer.kill();
        writer.waitForFinished();
        QVERIFY2(stillWriting, "no event while the file was being rewritten");
    }

    void deletionRaises622()
    {
        startServer();
        QVERIFY(shell("rm reports/old.html", m_root));
        QTRY_COMPARE(m_events.count(622, "DIR=(reports),FNAME=old.html"), 1);
        drain();
        QCOMPARE(m_events.count(621, "DIR=(reports),FNAME=old.html"), 0);
        // A file that came and went unseen raises nothing.
        QVERIFY(shell("printf x > reports/brief.tmp; rm reports/brief.tmp", m_root));
        drain();
        for (const auto& e : m_events.all())
            QVERIFY2(!e.second.contains("brief.tmp"), e.second.constData());
    }

    void uploadRaises621()
    {
        startServer();
        QCOMPARE(ask(*m_server, putReq("reports", "up.html", "<p>up</p>")).status, 0);
        QTRY_COMPARE(m_events.count(621, "DIR=(reports),FNAME=up.html"), 1);
        drain();
        QCOMPARE(m_events.count(621, "DIR=(reports),FNAME=up.html"), 1);
        // The temporary file of the atomic write is no news.
        for (const auto& e : m_events.all())
            QVERIFY2(e.second.startsWith("DIR=(reports),FNAME=up.html") || e.second.contains("marker"),
                     e.second.constData());
    }

    void eventText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("codec");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("root") << "a.html" << QByteArray("Windows-1251") << true << QByteArray("DIR=(null),FNAME=a.html");
        QTest::newRow("nested") << "a/b/c.html" << QByteArray("Windows-1251") << true
                                << QByteArray("DIR=(a/b),FNAME=c.html");
        QTest::newRow("Cyrillic in Windows-1251") << "отчёт/день.html" << QByteArray("Windows-1251") << true
                                                  << QTextCodec::codecForName("Windows-1251")
                                                         ->fromUnicode("DIR=(отчёт),FNAME=день.html");
        QTest::newRow("comma quoted") << "r/a,b.html" << QByteArray("UTF-8") << true
                                      << QByteArray("DIR=(r),FNAME=\"a,b.html\"");
        QTest::newRow("quote doubled") << "r\"q/x.html" << QByteArray("UTF-8") << true
                                       << QByteArray("DIR=\"(r\"\"q)\",FNAME=x.html");
        QTest::newRow("not encodable") << "r/日本.html" << QByteArray("Windows-1251") << false << QByteArray();
    }
    void eventText()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, codec);
        QFETCH(bool, ok);
        QFETCH(QByteArray, text);
        QByteArray out;
        QCOMPARE(CTavEmbeddedServer::eventText(path, QTextCodec::codecForName(codec), &out), ok);
        QCOMPARE(out, text);
    }

    // Through a real session and application: the message reaches the
    // subscribed module's MessageData on the GUI thread.
    void deliveredOnGuiThread()
    {
        CTavEmbeddedServer server(options(m_root, nullptr, true));
        CTavCliSes session(&server, "Windows-1251");
        CTavCliApp app(&session);
        RecordingModule mod(&app);
        QVERIFY(mod.m_abo);
        const int events[] = {621, 622};
        QCOMPARE(mod.m_abo->SubEvent(events, 2), 1);

        unsigned char bytes[] = "<p>x</p>";
        QVERIFY(session.FilePut("reports", "old.html", bytes, 8, 0.0, nullptr, false));
        QTRY_COMPARE(mod.texts.size(), 1);
        QCOMPARE(mod.texts.first(), QByteArray("DIR=(reports),FNAME=old.html"));
        QVERIFY(mod.onGuiThread);
    }
};

QTEST_MAIN(TestServerEvents)
#include "tst_server_events.moc"
