// tavhost as a program: clear failures when the module cannot be had,
// and the screenshots before and after a live update.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the built tavhost binary as a child process and judges it by exit code, output streams and
// the files it leaves. Each test starts the program through tavhost(), which waits for its end and
// hands back a Run. The codes told apart are 0 for success, 1 for options that do not fit together
// and 2 for a root, module or version that cannot be had. The screenshot test depends on order:
// model.json first, then a run that writes the report, then the run that shows it.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends. The child inherits this process's environment with the platform
// plugin set to offscreen, so no display is needed; an empty cwd leaves the working directory as
// it is.
Run tavhost(const QStringList& args, const QString& cwd = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(TAVHOST_BIN), args);
    Run r;
    // A failed start also ends up here, since waitForFinished then returns false. The caller gets
    // exitCode -1 with both texts empty, and the second wait lets the killed child end before p is
    // destroyed.
    if (!p.waitForFinished(90000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // After a crash exitCode() means nothing, so -1 is stored, which equals none of the expected
    // codes. The streams are still read, to show what was printed before.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Three measurements: the report stays small (the sanitizer build lays out
// large documents slowly).
const char* const kModel =
    "{\"objects\": ["
    "{\"key\": \"M-1\", \"class\": \"Tbl_Meas\", \"name\": \"Ток фазы А\", \"locId\": 1,"
    " \"report\": {\"section\": \"ПС Северная\", \"unit\": \"А\", \"value\": 120, \"spread\": 0.2}},"
    "{\"key\": \"M-2\", \"class\": \"Tbl_Meas\", \"name\": \"Напряжение\", \"locId\": 2,"
    " \"report\": {\"section\": \"ПС Северная\", \"unit\": \"кВ\", \"value\": 10.5, \"spread\": 0.05}},"
    "{\"key\": \"M-3\", \"class\": \"Tbl_Meas\", \"name\": \"Мощность\", \"locId\": 3,"
    " \"report\": {\"section\": \"ПС Южная\", \"unit\": \"МВт\", \"value\": 3.2, \"spread\": 0.1}}"
    "]}";

} // namespace

class TestTavhostProcess : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the class: usageErrors needs a name in it that does not exist, and
    // the screenshot test keeps its files in and beside its own root directory.
    QTemporaryDir m_tmp;

private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    // Exit 2 with a message that names what was missing.
    void moduleUnavailable_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such path") << "/nonexistent/libTavViewHtml.so" << "/nonexistent/libTavViewHtml.so";
        // A bare name is expected back as a file name: TavNoSuchModule becomes
        // libTavNoSuchModule.so.
        QTest::newRow("no such name") << "TavNoSuchModule" << "libTavNoSuchModule.so";
        QTest::newRow("not a library") << QStringLiteral(TAVHOST_BIN) << "не загружена";
        QTest::newRow("library without the factory") << QStringLiteral(MDX_LIB) << "нет фабрики CppCliModule";
        QTest::newRow("factory returns null") << QStringLiteral(NULL_MODULE) << "не создала модуль \"view\"";
    }
    void moduleUnavailable()
    {
        QFETCH(QString, module);
        QFETCH(QString, message);
        // The root exists here, because a missing root ends with code 2 as well; the message check
        // then tells which failure it was.
        const Run r = tavhost({"--root", m_tmp.path(), "--module", module, "file_server=a.html"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("tavhost: ") && r.err.contains(message), qPrintable(r.err));
    }

    // The host's version and the loaded library's, or exit 2 when the
    // library has no version to give.
    void versions_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("text");
        QTest::newRow("module") << QStringLiteral(MODULE_LIB) << 0
                                << QStringLiteral("libTavViewHtml.so " TAV_VERSION " (" MODULE_LIB ")");
        QTest::newRow("library without a version") << QStringLiteral(NULL_MODULE) << 2
                                                    << QStringLiteral("нет TavViewHtmlVersion");
    }
    void versions()
    {
        QFETCH(QString, module);
        QFETCH(int, exitCode);
        QFETCH(QString, text);
        const Run r = tavhost({"--module", module, "--version"});
        QCOMPARE(r.exitCode, exitCode);
        // Holds for both rows: the host prints its own version line first, even when the library
        // then makes it exit with 2.
        QVERIFY2(r.out.startsWith("tavhost " TAV_VERSION "\n"), qPrintable(r.out));
        QVERIFY2((r.out + r.err).contains(text), qPrintable(r.out + r.err));
    }

    void usageErrors()
    {
        Run r = tavhost({"--root", m_tmp.path() + "/missing"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("missing"), qPrintable(r.err));
        r = tavhost({"--after-update", "b.png"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("--screenshot"), qPrintable(r.err));
    }

    // Offscreen: the report written by --write-report, a screenshot of it,
    // then one after the report was regenerated; the values differ. The
    // first equals its reference (the report on a plain text edit). The log
    // goes to standard error and to the log file.
    void screenshotsBeforeAndAfterUpdate()
    {
        const QString root = m_tmp.path() + "/root";
        QVERIFY(QDir().mkpath(root));
        QFile model(root + "/model.json");
        QVERIFY(model.open(QIODevice::WriteOnly));
        model.write(kModel);
        // Flushes the model to disk before the child process reads it.
        model.close();
        const Run written = tavhost({"--root", root, "--write-report"});
        QVERIFY2(written.exitCode == 0, qPrintable(written.err));
        QVERIFY(QFile::exists(root + "/reports/dms-results.html"));

        const QString before = m_tmp.path() + "/before.png";
        const QString after = m_tmp.path() + "/after.png";
        const QString log = m_tmp.path() + "/host.log";
        const QString reference = m_tmp.path() + "/reference.png";
        const Run r = tavhost({"--root", root, "--module", QStringLiteral(MODULE_LIB), "--screenshot", before,
                               "--after-update", after, "--reference", reference, "--reference-html",
                               root + "/reports/dms-results.html", "--log", log, "file_server=reports/dms-results.html"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QImage a(before);
        const QImage b(after);
        QVERIFY(!a.isNull() && !b.isNull());
        QCOMPARE(a.size(), b.size());
        QVERIFY(a != b);
        // A reference that was not written loads as a null image and fails here, as a is known not
        // to be null.
        QCOMPARE(a, QImage(reference));
        QVERIFY2(r.err.contains("[0] tavhost: Открыт модуль"), qPrintable(r.err));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("Снимок окна записан: " + after.toUtf8()));
    }
};

// The windows live in the child, so this process needs no more than a QCoreApplication; QImage
// works without a GUI application.
QTEST_GUILESS_MAIN(TestTavhostProcess)
#include "tst_tavhost_process.moc"
