// Launch parameters: which key names the document, the title it gives and
// the auto-update state it leaves.
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Set as the title before each launch. Rows that name no document expect it back, which shows that
// the call left m_title alone.
const QString kUntitled = QStringLiteral("заголовок до запуска");
}

class TestLaunchParams : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void launch_data();
    void launch();
    void laterCallReplacesParameters();

private:
    QTemporaryDir m_dir;
    QString m_local;
};

void TestLaunchParams::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The name holds two dots on purpose of the title check: a local document's title is its whole
    // path, with nothing cut at a dot.
    m_local = m_dir.filePath(QStringLiteral("local.report.html"));
    QVERIFY(writeFile(m_local, QStringLiteral("<p>Локальный отчёт</p>").toUtf8()));
}

// The rows fix the precedence FILE, file_local, file_server, where an empty value counts as
// absent. The result is 1 as soon as a key names a document, even one that cannot be read or
// found, and -1 if none does.
void TestLaunchParams::launch_data()
{
    // %L: the readable local file; the server holds reports/day.html.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("title");        // m_title afterwards
    QTest::addColumn<int>("autoUpdate");       // 1 on, 0 off, -1 untouched
    QTest::addColumn<QString>("shown");        // view text
    QTest::addColumn<QByteArray>("requested"); // file name requested, empty for none

    const QString local = QStringLiteral("Локальный отчёт");
    const QString server = QStringLiteral("Серверный отчёт");
    QTest::newRow("FILE") << "FILE=%L" << 1 << "%L" << 0 << local << QByteArray();
    QTest::newRow("file_local") << "file_local=%L" << 1 << "%L" << 0 << local << QByteArray();
    // The whole command stands in quotation marks and the key is in lower case; both must still
    // lead to the local file.
    QTest::newRow("key case ignored (second viewer's form)") << "\"file=%L\"" << 1 << "%L" << 0 << local << QByteArray();
    // The position in the string does not decide: file_server comes first here, yet FILE wins and
    // nothing is requested from the server.
    QTest::newRow("FILE before file_server") << "file_server=reports/day.html,FILE=%L" << 1 << "%L" << 0 << local
                                             << QByteArray();
    QTest::newRow("empty FILE: file_local") << "FILE=,file_local=%L,file_server=reports/day.html" << 1 << "%L" << 0
                                            << local << QByteArray();
    // Directory and extension are dropped for the title, so "reports/day.html" gives "day", while
    // the request carries "day.html". A server document also turns auto-update on.
    QTest::newRow("file_server: title without extension")
        << "file_server=reports/day.html" << 1 << "day" << 1 << server << QByteArray("day.html");
    QTest::newRow("empty local keys: file_server") << "FILE=,file_local=,file_server=reports/day.html" << 1 << "day" << 1
                                                   << server << QByteArray("day.html");
    QTest::newRow("server name without a dot, not found")
        << "file_server=reports/daily" << 1 << "reports/daily" << 1 << QString() << QByteArray("daily");
    QTest::newRow("dot only in the directory, not found")
        << "file_server=reports.d/daily" << 1 << "reports" << 1 << QString() << QByteArray("daily");
    // The title and the auto-update state follow the named path although nothing could be read;
    // just the view stays empty.
    QTest::newRow("unreadable local file") << "FILE=/nonexistent/dir/x.html" << 1 << "/nonexistent/dir/x.html" << 0
                                           << QString() << QByteArray();
    QTest::newRow("no document key") << "other=1,mode=2" << -1 << kUntitled << -1 << QString() << QByteArray();
    QTest::newRow("empty string") << "" << -1 << kUntitled << -1 << QString() << QByteArray();
}

// The server document is available in each row, so a local row that asked the server all the same
// would show up in fileRequests().
void TestLaunchParams::launch()
{
    QFETCH(QString, command);
    QFETCH(int, result);
    QFETCH(QString, title);
    QFETCH(int, autoUpdate);
    QFETCH(QString, shown);
    QFETCH(QByteArray, requested);
    command.replace(QLatin1String("%L"), m_local);
    title.replace(QLatin1String("%L"), m_local);

    DocFixture f;
    f.serve("reports", "day.html", QStringLiteral("<p>Серверный отчёт</p>"));
    f.view->m_title = kUntitled;
    // A state the call must not touch when it names nothing.
    f.view->m_actAutoUpdate->setChecked(true);

    QCOMPARE(f.view->SetParamCommand(command), result);
    // The load may end after SetParamCommand() has returned, so the text and the requests are
    // checked only once the fixture has settled.
    QVERIFY(f.settled());

    // The command is kept exactly as given, quotation marks included.
    QCOMPARE(f.view->m_paramCommand, command);
    QCOMPARE(f.view->m_title, title);
    if (autoUpdate >= 0) {
        QCOMPARE(f.view->m_actAutoUpdate->isChecked(), autoUpdate == 1);
        // Reload is the manual counterpart of auto-update: it is enabled exactly when auto-update
        // is off.
        QCOMPARE(f.view->m_actReload->isEnabled(), autoUpdate == 0);
        QVERIFY(f.view->windowTitle().startsWith(title));
    } else {
        // No document was named, so the action is still checked as it was set before the call.
        QVERIFY(f.view->m_actAutoUpdate->isChecked());
    }
    QCOMPARE(f.viewText(), shown);
    const auto requests = f.fileRequests();
    if (requested.isEmpty()) {
        QVERIFY(requests.isEmpty());
    } else {
        QCOMPARE(requests.size(), 1);
        // The second part of a request is the file name without its directory.
        QCOMPARE(requests.first().second, requested);
    }
}

// The second call follows without waiting for the first. The server document must not arrive
// afterwards and replace the local one, nor leave its server name or auto-update behind.
void TestLaunchParams::laterCallReplacesParameters()
{
    DocFixture f;
    f.serve("reports", "day.html", QStringLiteral("<p>Серверный отчёт</p>"));
    QCOMPARE(f.view->SetParamCommand(QStringLiteral("file_server=reports/day.html")), 1);
    QCOMPARE(f.view->SetParamCommand(QStringLiteral("FILE=") + m_local), 1);
    QVERIFY(f.settled());
    // getValue() hands back its second argument for an absent key, so "-" shows that the old
    // parameter was dropped and not merged with the new ones.
    QCOMPARE(f.view->m_params.getValue(QStringLiteral("file_server"), QStringLiteral("-")), QStringLiteral("-"));
    QCOMPARE(f.viewText(), QStringLiteral("Локальный отчёт"));
    QVERIFY(f.view->m_serverFileName.isEmpty());
    QVERIFY(!f.view->m_actAutoUpdate->isChecked());
}

QTEST_MAIN(TestLaunchParams)
#include "tst_launchparams.moc"
