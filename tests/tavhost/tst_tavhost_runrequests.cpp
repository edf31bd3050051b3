// Run requests of modules (doCall 64) handled by the host: RUN_MOD opens
// the named module with its parameters, RUN_FILE opens HTML targets as
// server documents; everything else is logged and ignored.

#include "CTavCliApp.h"
#include "CTavCliMod.h"
#include "CTavEmbeddedServer.h"
#include "CTavHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTextEdit>

namespace {

// Runs a CTavHost inside the test process on a small document root, sends it run requests and
// watches which windows open and what is logged. init() starts a new host with one launch window
// for each test function and data row, and cleanup() destroys it, so a requested window is found
// at index 1. Requests go in through a window's doCall or straight to runRequest. Documents appear
// some time after their window, so their text is polled through shownText(), while refused
// requests are looked up in the application's log lines.
QString shownText(CTavCliMod* w)
{
    // A null window or a missing child gives an empty string, so a poll goes on waiting instead of
    // crashing.
    auto* edit = w ? w->findChild<QTextEdit*>(QStringLiteral("textEdit")) : nullptr;
    return edit ? edit->toPlainText() : QString();
}

// A directory that could not be made shows up as a failed open. The file is closed on return, so
// the host can read its content at once.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool logged(CTavCliApp* app, int level, const QString& part)
{
    for (const TavLogLine& l : app->logLines()) {
        if (l.level == level && l.text.contains(part))
            return true;
    }
    return false;
}

} // namespace

class TestTavhostRunRequests : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<CTavHost> m_host;

private slots:
    // QSignalSpy keeps signal arguments as QVariants, so a pointer type among them has to be
    // registered before the first spy is made.
    void initTestCase() { qRegisterMetaType<CTavCliMod*>(); }

    // A small root: the viewer's layout of large documents is slow in the
    // sanitizer build, and nothing here needs the sample's size.
    void init()
    {
        const QString root = m_tmp.path() + "/root";
        // A Put in one test changes equipment.html, so the tree is rebuilt each time.
        QDir(root).removeRecursively();
        QVERIFY(writeFile(root + "/reports/dms-results.html",
                          "<h2>Результаты расчёта DMS</h2><p><a href=\"keylink=M-1\">Ток фазы А</a></p>"));
        QVERIFY(writeFile(root + "/reports/equipment.html", "<h2>Ведомость оборудования</h2>"));
        CTavHostOptions o;
        o.m_root = root;
        o.m_module = QStringLiteral(MODULE_LIB);
        o.m_params = QStringLiteral("file_server=reports/dms-results.html");
        m_host = std::make_unique<CTavHost>(o);
        QString error;
        QVERIFY2(m_host->start(&error), qPrintable(error));
        QCOMPARE(m_host->windows().size(), 1);
        QTRY_VERIFY(shownText(m_host->windows().first()).contains("Результаты расчёта DMS"));
    }
    // Runs after a failed test too, so the old host is gone before init() removes the directory it
    // works on.
    void cleanup() { m_host.reset(); }

    // The module's own retrospective command, through doCall as a module
    // sends it: a second viewer with the parameters after the first comma.
    void runModOpensModule()
    {
        QSignalSpy opened(m_host.get(), &CTavHost::windowOpened);
        const QByteArray command = "TavCpp.modCpp;cpp_mod=TavViewHtml.view,\"file=" + QFile::encodeName(m_tmp.path())
                                   + "/root/reports/equipment.html\"";
        TavRunRequest req;
        req.kind = "RUN_MOD";
        // req.text points into command's buffer, so command has to stay alive during the call.
        req.text = command.constData();
        m_host->windows().first()->doCall(TAV_CALL_RUN, &req);
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(m_host->windows().size(), 2);
        // A local file opened from its launch parameter.
        QTRY_VERIFY(shownText(m_host->windows().at(1)).contains("Ведомость оборудования"));
    }

    void runFileOpensHtmlAsServerDocument()
    {
        QSignalSpy opened(m_host.get(), &CTavHost::windowOpened);
        m_host->runRequest(0, "RUN_FILE", "reports/equipment.html;object=EQ.PS01.T1");
        // Not polled: the window has to be there when runRequest returns. Its text comes later,
        // hence the wait below.
        QCOMPARE(opened.count(), 1);
        QTRY_VERIFY(shownText(m_host->windows().at(1)).contains("Ведомость оборудования"));
        // A server document: it follows the server's changes of the file.
        TavRequest put;
        put.kind = TavRequest::Put;
        put.dir = "reports";
        put.name = "equipment.html";
        put.body = "<p>Ведомость обновлена</p>";
        TavReply reply = m_host->server()->handle(put);
        QVERIFY(reply.prm);
        MDXPrmFree(reply.prm);
        QTRY_VERIFY(shownText(m_host->windows().at(1)).contains("Ведомость обновлена"));
    }

    // Every window's title names its own document, after the short name
    // of the module: the start window, a RUN_FILE and a RUN_MOD window.
    void windowTitleNamesDocument_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("title");
        // An empty kind sends no request, so the window opened by start() is checked. Server
        // documents are titled by base name, reports/dms-results.html giving dms-results; the
        // local file in the last row is titled by its full path.
        QTest::newRow("launch window") << QByteArray() << QByteArray() << "dms-results - Просмотр документа Html";
        QTest::newRow("RUN_FILE server document")
            << QByteArray("RUN_FILE") << QByteArray("reports/equipment.html;object=EQ.PS01.T1")
            << "equipment - Просмотр документа Html";
        QTest::newRow("RUN_MOD local file") << QByteArray("RUN_MOD")
                                            << QByteArray("TavCpp.modCpp;cpp_mod=TavViewHtml.view,\"file=@/root/"
                                                          "reports/equipment.html\"")
                                            << "@/root/reports/equipment.html - Просмотр документа Html";
    }
    void windowTitleNamesDocument()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, text);
        QFETCH(QString, title);
        // The @ stands for the temporary directory in both columns: with /tmp/t the expected title
        // begins with /tmp/t/root/reports/equipment.html. The request gets the path in file-name
        // encoding, the title gets it as a QString.
        title.replace(QLatin1Char('@'), m_tmp.path());
        if (!kind.isEmpty())
            m_host->runRequest(0, kind, text.replace('@', QFile::encodeName(m_tmp.path())));
        // The newest window, or the launch window when nothing was sent. This relies on runRequest
        // opening its window before it returns: otherwise the launch window, already filled in
        // init(), would pass the wait and then fail on the title.
        CTavCliMod* w = m_host->windows().last();
        QTRY_VERIFY(!shownText(w).isEmpty());
        QCOMPARE(w->windowTitle(), title);
    }

    void ignoredRequests_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::newRow("RUN_MOD without cpp_mod") << QByteArray("RUN_MOD") << QByteArray("TavCpp.modCpp,file=x")
                                                 << 2 << "не разобрана";
        QTest::newRow("RUN_MOD library path") << QByteArray("RUN_MOD")
                                              << QByteArray("TavCpp.modCpp;cpp_mod=/tmp/x.view,file=x") << 2
                                              << "недопустимое имя библиотеки";
        QTest::newRow("RUN_MOD unknown library") << QByteArray("RUN_MOD")
                                                 << QByteArray("TavCpp.modCpp;cpp_mod=TavNoSuch.view,file=x") << 2
                                                 << "не выполнена";
        QTest::newRow("RUN_MOD unknown module") << QByteArray("RUN_MOD")
                                                << QByteArray("TavCpp.modCpp;cpp_mod=TavViewHtml.edit,file=x") << 2
                                                << "не создала модуль";
        // The one row at level 1: a target that is not HTML is logged as a lesser event than the
        // failures and refusals in the other rows.
        QTest::newRow("RUN_FILE form") << QByteArray("RUN_FILE") << QByteArray("forms/f1.frm;object=K7") << 1
                                       << "forms/f1.frm";
        QTest::newRow("RUN_FILE no target") << QByteArray("RUN_FILE") << QByteArray(";object=K7") << 2 << "без цели";
        QTest::newRow("RUN_FILE absolute name") << QByteArray("RUN_FILE") << QByteArray("/abs/x.html;object=K7") << 2
                                                << "Документ /abs/x.html не открыт: абсолютное имя";
        // From a root /t/root this name leads to /t/x.html, outside the root; the expected message
        // gives the .. component itself as the ground for refusal.
        QTest::newRow("RUN_FILE name with ..") << QByteArray("RUN_FILE") << QByteArray("reports/../../x.html") << 2
                                               << "Документ reports/../../x.html не открыт: имя с компонентом «..»";
        QTest::newRow("unknown kind") << QByteArray("RUN_SHELL") << QByteArray("rm -rf /") << 2
                                      << "Неизвестный вид";
    }
    void ignoredRequests()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, text);
        QFETCH(int, level);
        QFETCH(QString, message);
        m_host->runRequest(0, kind, text);
        // init() left one window, so a count of 1 shows that the request opened none.
        QCOMPARE(m_host->windows().size(), 1);
        QVERIFY2(logged(m_host->app(), level, message), qPrintable(message));
    }
};

QTEST_MAIN(TestTavhostRunRequests)
#include "tst_tavhost_runrequests.moc"
