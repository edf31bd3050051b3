// File requests and uploads of the embedded server: paths stay inside the
// data root, replies have the documented shape, uploads are atomic and a
// failed one leaves the old file whole.

#include "CTavEmbeddedServer.h"
#include "ServerTestUtil.h"
#include "TavServerStatus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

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

// The commit step the server's next calls fail at. The two calls below take
// the place of the C library's in this program: a failing disk at the
// moment of commit can be had on demand.
enum CommitFault { NoFault, SyncFails, RenameFails };
std::atomic<int> g_commitFault{NoFault};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Descriptors this process holds: a walk that forgets one on some road
// runs the server out of them.
int openDescriptors()
{
    return entries(QStringLiteral("/proc/self/fd")).size();
}

} // namespace

extern "C" int fsync(int fd)
{
    if (g_commitFault == SyncFails) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int renameat(int oldDir, const char* oldName, int newDir, const char* newName) noexcept
{
    if (g_commitFault == RenameFails) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_renameat2, oldDir, oldName, newDir, newName, 0));
}

class TestServerFiles : public QObject {
    Q_OBJECT

private:
    // root/ holds reports/day.html and a link to a file outside the root;
    // outside/ beside it holds secret.txt.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Root and outside are siblings in one temporary directory, so a single step up from the root
    // is enough to reach the secret file.
    QString m_root;
    QString m_outside;

private slots:
    // Qt Test runs this before every test function and every data row; replacing m_tmp also
    // removes the previous tree.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_root = m_tmp->path() + "/root";
        m_outside = m_tmp->path() + "/outside";
        QVERIFY(writeFile(m_root + "/reports/day.html", "<p>день</p>"));
        QVERIFY(writeFile(m_root + "/top.html", "top"));
        QVERIFY(writeFile(m_outside + "/secret.txt", "secret"));
        // QFile::link takes the target first and the link's name second. Two links lead out of the
        // root, one to a file and one to a directory; the third stays inside and must still be
        // served.
        QVERIFY(QFile::link(m_outside + "/secret.txt", m_root + "/reports/leak.html"));
        QVERIFY(QFile::link(m_outside, m_root + "/outdir"));
        QVERIFY(QFile::link(m_root + "/reports/day.html", m_root + "/alias.html"));
    }

    void fileReply()
    {
        CTavEmbeddedServer server(options(m_root));
        const Reply r = ask(server, fileReq("reports", "day.html"));
        QCOMPARE(r.status, 0);
        Table t;
        QList<int> types;
        QVERIFY(unpack(r.data, &t, &types));
        QCOMPARE(t.fields, QStringList({"dir", "name", "size", "data"}));
        QCOMPARE(types, QList<int>({MDX_T_TEXT, MDX_T_TEXT, MDX_T_INT32, MDX_T_TEXT}));
        QCOMPARE(t.rows.size(), 1);
        QCOMPARE(t.value(0, "dir"), QString("reports"));
        QCOMPARE(t.value(0, "name"), QString("day.html"));
        // The size counts bytes, not characters: in UTF-8 this text has 11 characters but 15
        // bytes, as each of the four Cyrillic letters takes two.
        QCOMPARE(t.value(0, "size").toInt(), QByteArray("<p>день</p>").size());
        QCOMPARE(t.value(0, "data"), QString("<p>день</p>"));
    }

    void servedNames_data()
    {
        QTest::addColumn<QByteArray>("dir");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty dir: the root") << QByteArray() << QByteArray("top.html") << QByteArray("top");
        QTest::newRow("dir '/': the root") << QByteArray("/") << QByteArray("top.html") << QByteArray("top");
        QTest::newRow("dir '.'") << QByteArray(".") << QByteArray("top.html") << QByteArray("top");
        // The directory may come as part of the name: an empty dir with this name reaches the same
        // file as dir "reports" with name "day.html".
        QTest::newRow("path in the name") << QByteArray() << QByteArray("reports/day.html")
                                          << QByteArray("<p>день</p>");
        QTest::newRow("'.' and doubled slashes") << QByteArray("./reports//") << QByteArray("day.html")
                                                 << QByteArray("<p>день</p>");
        QTest::newRow("link inside the root") << QByteArray() << QByteArray("alias.html")
                                              << QByteArray("<p>день</p>");
    }
    void servedNames()
    {
        QFETCH(QByteArray, dir);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, content);
        CTavEmbeddedServer server(options(m_root));
        const Reply r = ask(server, fileReq(dir, name));
        QCOMPARE(r.status, 0);
        Table t;
        QVERIFY(unpack(r.data, &t));
        QCOMPARE(t.value(0, "data").toUtf8(), content);
    }

    // Every way out of the root is refused, for reading and for writing,
    // and nothing outside changes.
    void escapesRefused_data()
    {
        QTest::addColumn<QByteArray>("dir");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("status");
        QTest::newRow("..") << QByteArray("..") << QByteArray("outside/secret.txt") << int(TAV_STATUS_REFUSED);
        QTest::newRow("name ../x") << QByteArray() << QByteArray("../outside/secret.txt") << int(TAV_STATUS_REFUSED);
        // No directory "a" exists. Followed as text, the path goes to root/a, back to the root and
        // then to its parent, where outside/ lies.
        QTest::newRow("a/../../x") << QByteArray("a/../..") << QByteArray("outside/secret.txt")
                                   << int(TAV_STATUS_REFUSED);
        QTest::newRow("a/../../x in the name") << QByteArray() << QByteArray("a/../../outside/secret.txt")
                                               << int(TAV_STATUS_REFUSED);
        QTest::newRow("absolute dir") << QFile::encodeName(m_outside) << QByteArray("secret.txt")
                                      << int(TAV_STATUS_REFUSED);
        QTest::newRow("absolute name") << QByteArray() << QFile::encodeName(m_outside + "/secret.txt")
                                       << int(TAV_STATUS_REFUSED);
        QTest::newRow("file link pointing outside") << QByteArray("reports") << QByteArray("leak.html")
                                                    << int(TAV_STATUS_REFUSED);
        QTest::newRow("directory link pointing outside") << QByteArray("outdir") << QByteArray("secret.txt")
                                                         << int(TAV_STATUS_REFUSED);
        // The explicit length, 8 + 1 + 4 = 13, keeps the part after the NUL. Without it the array
        // would end at "top.html", a name that is served.
        QTest::newRow("NUL in the name") << QByteArray() << QByteArray("top.html\0../x", 13)
                                         << int(TAV_STATUS_BAD_REQUEST);
        QTest::newRow("empty name") << QByteArray("reports") << QByteArray() << int(TAV_STATUS_BAD_REQUEST);
    }
    void escapesRefused()
    {
        QFETCH(QByteArray, dir);
        QFETCH(QByteArray, name);
        QFETCH(int, status);
        CTavEmbeddedServer server(options(m_root));
        const Reply get = ask(server, fileReq(dir, name));
        QCOMPARE(get.status, status);
        QVERIFY(get.data.isEmpty());
        // The upload must get the same status as the read, so both directions are held to one rule
        // for paths.
        const Reply put = ask(server, putReq(dir, name, "overwritten"));
        QCOMPARE(put.status, status);
        // Read straight from disk, not through the server, so the check does not depend on the
        // code under test.
        QFile secret(m_outside + "/secret.txt");
        QVERIFY(secret.open(QIODevice::ReadOnly));
        QCOMPARE(secret.readAll(), QByteArray("secret"));
        QVERIFY(!QFile::exists(m_outside + "/overwritten"));
        // The server answers the next request as usual.
        QCOMPARE(ask(server, fileReq("", "top.html")).status, 0);
    }

    // Each refusal answers its status and says in the log what happened:
    // the client learns only the status.
    void notServed_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged");
        QTest::newRow("missing file") << QByteArray("reports/none.html") << int(TAV_STATUS_NOT_FOUND)
                                      << "Файл reports/none.html не отдан: такого файла нет в корне данных";
        QTest::newRow("a directory") << QByteArray("reports") << int(TAV_STATUS_NOT_FOUND)
                                     << "Файл reports не отдан: это каталог, а не обычный файл";
        QTest::newRow("larger than the limit") << QByteArray("big.html") << int(TAV_STATUS_IO_ERROR)
                                               << "Файл big.html не отдан: размер 3,5 МиБ больше предела 2 МиБ";
        QTest::newRow("a named pipe") << QByteArray("pipe.html") << int(TAV_STATUS_NOT_FOUND)
                                      << "Файл pipe.html не отдан: это именованный канал, а не обычный файл";
        QTest::newRow("dangling link") << QByteArray("gone.html") << int(TAV_STATUS_NOT_FOUND)
                                       << "Файл gone.html не отдан: ссылка ведёт на файл, которого нет";
        QTest::newRow("link pointing outside") << QByteArray("reports/leak.html") << int(TAV_STATUS_REFUSED)
                                               << "Отказано: reports/leak.html ссылается за пределы корня данных";
        QTest::newRow("name leading outside") << QByteArray("../outside/secret.txt") << int(TAV_STATUS_REFUSED)
                                              << "Отказано: путь \"\" / \"../outside/secret.txt\" ведёт за "
                                                 "пределы корня данных";
    }
    void notServed()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, status);
        QFETCH(QString, logged);
        QVERIFY(writeFile(m_root + "/big.html", QByteArray(3 * 1024 * 1024 + 512 * 1024, 'x')));
        QVERIFY(::mkfifo(QFile::encodeName(m_root + "/pipe.html").constData(), 0600) == 0);
        QVERIFY(QFile::link(m_root + "/none.html", m_root + "/gone.html"));
        LogSink log;
        CTavEmbeddedServer::Options o = options(m_root, &log);
        o.maxFileBytes = 2 * 1024 * 1024;
        CTavEmbeddedServer server(o);
        const int before = log.take().size();
        QCOMPARE(ask(server, fileReq("", name)).status, status);
        QCOMPARE(log.take().mid(before), QStringList{"[1] CTavEmbeddedServer: " + logged});
    }

    void contentCutAtNul()
    {
        // The length 7 keeps the NUL and the bytes after it in the file. The reply's text ends at
        // the NUL, while its size still gives the whole file, so the two differ: "abc" against 7.
        QVERIFY(writeFile(m_root + "/nul.html", QByteArray("abc\0def", 7)));
        CTavEmbeddedServer server(options(m_root));
        const Reply r = ask(server, fileReq("", "nul.html"));
        QCOMPARE(r.status, 0);
        Table t;
        QVERIFY(unpack(r.data, &t));
        QCOMPARE(t.value(0, "data"), QString("abc"));
        QCOMPARE(t.value(0, "size"), QString("7"));
    }

    // Names travel in the session codec: a Cyrillic name in Windows-1251.
    void codecNames()
    {
        QVERIFY(writeFile(m_root + "/отчёты/сутки.html", "ok"));
        CTavEmbeddedServer server(options(m_root));
        QTextCodec* cp = QTextCodec::codecForName("Windows-1251");
        QCOMPARE(ask(server, fileReq(cp->fromUnicode("отчёты"), cp->fromUnicode("сутки.html"))).status, 0);
        // The same name sent as UTF-8 bytes. Read as Windows-1251 they become other characters,
        // which still make a valid name, so the answer is not found and not a bad request.
        QCOMPARE(ask(server, fileReq("", "отчёты/сутки.html")).status, int(TAV_STATUS_NOT_FOUND));
    }

    // A session in UTF-8: bytes that are no UTF-8 are refused, not guessed.
    void undecodableNameRefused()
    {
        CTavEmbeddedServer::Options o = options(m_root);
        o.codec = "UTF-8";
        CTavEmbeddedServer server(o);
        // The byte ff occurs nowhere in UTF-8; in the next request c3 opens a two-byte character
        // that never gets its second byte.
        QCOMPARE(ask(server, fileReq("", "top\xff.html")).status, int(TAV_STATUS_BAD_REQUEST));
        QCOMPARE(ask(server, fileReq("rep\xc3", "day.html")).status, int(TAV_STATUS_BAD_REQUEST));
        QCOMPARE(ask(server, putReq("", "new\xff.html", "x")).status, int(TAV_STATUS_BAD_REQUEST));
        QCOMPARE(ask(server, fileReq("", "top.html")).status, 0);
    }

    void uploadCreatesDirectories()
    {
        CTavEmbeddedServer server(options(m_root));
        QCOMPARE(ask(server, putReq("new/deeper", "doc.html", "<p>новый</p>")).status, 0);
        QFile f(m_root + "/new/deeper/doc.html");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("<p>новый</p>"));
        // The target name is an existing directory, so the upload cannot put a file there.
        QCOMPARE(ask(server, putReq("", "reports", "x")).status, int(TAV_STATUS_IO_ERROR));
    }

    void uploadTooLargeRefused()
    {
        CTavEmbeddedServer::Options o = options(m_root);
        // The upload below has 17 bytes, one more than allowed. An oversized upload is a bad
        // request, whereas an oversized file on disk is an I/O error in notServed.
        o.maxFileBytes = 16;
        CTavEmbeddedServer server(o);
        QCOMPARE(ask(server, putReq("", "top.html", QByteArray(17, 'x'))).status, int(TAV_STATUS_BAD_REQUEST));
        QFile f(m_root + "/top.html");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("top"));
    }

    // Writing through a link inside the root writes what it leads to; the
    // link stays.
    void uploadThroughLinksInside_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("file link") << QByteArray("alias.html") << "reports/day.html";
        QTest::newRow("directory link") << QByteArray("replink/new.html") << "reports/new.html";
        QTest::newRow("missing directory below a link") << QByteArray("replink/sub/new.html")
                                                        << "reports/sub/new.html";
    }
    void uploadThroughLinksInside()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, written);
        QVERIFY(QFile::link("reports", m_root + "/replink"));
        CTavEmbeddedServer server(options(m_root));
        QCOMPARE(ask(server, putReq("", name, "<p>через ссылку</p>")).status, 0);
        QCOMPARE(readAll(m_root + "/" + written), QByteArray("<p>через ссылку</p>"));
        QVERIFY(QFileInfo(m_root + "/alias.html").isSymLink());
        QVERIFY(QFileInfo(m_root + "/replink").isSymLink());
        Table t;
        QVERIFY(unpack(ask(server, fileReq("", name)).data, &t));
        QCOMPARE(t.value(0, "data"), QString("<p>через ссылку</p>"));
    }

    // An upload that fails on the way (a full file system, here a file size
    // limit; the sync or the rename of the commit) answers an I/O error and
    // leaves the old file as it was, with no temporary file beside it.
    void failedUploadKeepsOldFile_data()
    {
        QTest::addColumn<int>("sizeLimit");   // bytes a file may hold; -1: no limit
        QTest::addColumn<int>("fault");
        QTest::newRow("disk full at the first byte") << 0 << int(NoFault);
        QTest::newRow("disk full in mid-write") << 8 << int(NoFault);
        QTest::newRow("sync fails at commit") << -1 << int(SyncFails);
        QTest::newRow("rename fails at commit") << -1 << int(RenameFails);
    }
    void failedUploadKeepsOldFile()
    {
        QFETCH(int, sizeLimit);
        QFETCH(int, fault);
        const QString path = m_root + "/reports/day.html";
        const QByteArray old = readAll(path);
        const QStringList before = entries(m_root + "/reports");
        const QByteArray upload("0123456789abcdef");
        CTavEmbeddedServer server(options(m_root));
        const int descriptors = openDescriptors();

        // The limit holds for the whole process: lifted again before any check.
        struct sigaction ignore = {}, previous = {};
        ignore.sa_handler = SIG_IGN;
        struct rlimit unlimited = {}, limited = {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &unlimited) == 0);
        limited = unlimited;
        if (sizeLimit >= 0)
            limited.rlim_cur = rlim_t(sizeLimit);
        QVERIFY(::sigaction(SIGXFSZ, &ignore, &previous) == 0);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
        g_commitFault = fault;
        const int status = ask(server, putReq("reports", "day.html", upload)).status;
        g_commitFault = NoFault;
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        ::sigaction(SIGXFSZ, &previous, nullptr);

        QCOMPARE(status, int(TAV_STATUS_IO_ERROR));
        QCOMPARE(readAll(path), old);
        QCOMPARE(entries(m_root + "/reports"), before);
        QCOMPARE(openDescriptors(), descriptors);
        // The same upload goes through once the disk is well again.
        QCOMPARE(ask(server, putReq("reports", "day.html", upload)).status, 0);
        QCOMPARE(readAll(path), upload);
        QCOMPARE(entries(m_root + "/reports"), before);
    }

    // A directory of the root changes places with a link to a directory
    // outside (holding a file of the same name) as fast as it can while the
    // file is requested or uploaded: no reply carries the outside file and
    // nothing outside is written.
    void linkSwapStaysInside_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("rounds");
        QTest::newRow("requests") << false << 20000;
        QTest::newRow("uploads") << true << 1000;
    }
    void linkSwapStaysInside()
    {
        QFETCH(bool, upload);
        QFETCH(int, rounds);
        QVERIFY(writeFile(m_outside + "/day.html", "outside copy"));
        QVERIFY(QFile::link(m_outside, m_root + "/swap"));
        const QStringList outsideBefore = entries(m_outside);
        const QByteArray dir = QFile::encodeName(m_root + "/reports");
        const QByteArray link = QFile::encodeName(m_root + "/swap");
        CTavEmbeddedServer server(options(m_root));
        const int descriptors = openDescriptors();

        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop)
                ::renameat2(AT_FDCWD, dir.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
        });
        int served = 0, refused = 0, other = 0, outsideReplies = 0;
        for (int i = 0; i < rounds; ++i) {
            const Reply r = ask(server, upload ? putReq("reports", "day.html", "uploaded")
                                               : fileReq("reports", "day.html"));
            served += r.status == 0;
            refused += r.status == TAV_STATUS_REFUSED;
            other += r.status != 0 && r.status != TAV_STATUS_REFUSED;
            Table t;
            if (!upload && r.status == 0 && unpack(r.data, &t) && t.value(0, "data") == QString("outside copy"))
                ++outsideReplies;
        }
        stop = true;
        swapper.join();
        if (QFileInfo(m_root + "/reports").isSymLink())
            QVERIFY(::renameat2(AT_FDCWD, dir.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) == 0);

        qDebug("%d served, %d refused, %d outside", served, refused, outsideReplies);
        QCOMPARE(outsideReplies, 0);
        QCOMPARE(other, 0);
        QVERIFY(served > 0);
        QCOMPARE(openDescriptors(), descriptors);
        QCOMPARE(entries(m_outside), outsideBefore);
        QCOMPARE(readAll(m_outside + "/day.html"), QByteArray("outside copy"));
        QCOMPARE(readAll(m_outside + "/secret.txt"), QByteArray("secret"));
    }

    // The served name changes places with a named pipe as fast as it can
    // while requests come in: each is answered (the file, or not found
    // when the pipe was there), and none is left waiting for a writer.
    void swappedForPipeNeverBlocks()
    {
        const QByteArray file = QFile::encodeName(m_root + "/reports/day.html");
        const QByteArray pipe = QFile::encodeName(m_root + "/reports/.pipe");
        // The pipe lies beside the file because an exchange by rename works only within one file
        // system.
        QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
        CTavEmbeddedServer server(options(m_root));

        std::atomic<bool> stop{false};
        std::atomic<int> answered{0}, found{0}, other{0};
        // RENAME_EXCHANGE swaps the two names in one step, so day.html is at any moment either the
        // file or the pipe and never missing.
        std::thread swapper([&] {
            while (!stop)
                ::renameat2(AT_FDCWD, file.constData(), AT_FDCWD, pipe.constData(), RENAME_EXCHANGE);
        });
        // Requests run on a thread of their own, so that one stuck on the pipe cannot hold up the
        // clock below.
        std::thread asker([&] {
            for (int i = 0; i < 500; ++i) {
                const int st = ask(server, fileReq("reports", "day.html")).status;
                found += st == 0;
                other += st != 0 && st != TAV_STATUS_NOT_FOUND;
                // Raised last: once it reads 500, found and other are complete too.
                ++answered;
            }
        });
        // A request stuck on the pipe is released (its writing end opened)
        // so that the test ends and reports it.
        QElapsedTimer clock;
        clock.start();
        while (answered < 500 && clock.elapsed() < 30000)
            QTest::qWait(20);
        // Taken before the rescue loop, which brings answered to 500 in any case; only this value
        // shows whether a request hung.
        const int inTime = answered;
        stop = true;
        // The swapping ends first, so the names hold still while the pipe is opened.
        swapper.join();
        while (answered < 500) {
            // After the last swap the pipe may be under either name, so both are tried.
            for (const QByteArray& name : {file, pipe}) {
                // With O_NONBLOCK, opening a pipe that has no reader fails at once instead of
                // waiting. If a reader is waiting, the open succeeds and lets it go on.
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            QTest::qWait(20);
        }
        // Both threads are joined before the checks: a failed QCOMPARE returns from the function,
        // and destroying a thread not yet joined ends the process.
        asker.join();
        QCOMPARE(inTime, 500);
        QCOMPARE(other.load(), 0);
        // Without this, a server that answered not found 500 times would pass.
        QVERIFY(found > 0);
    }

    // A reader polling the file sees the old content or the new one whole,
    // never a part, while large uploads replace it.
    void uploadIsAtomic()
    {
        CTavEmbeddedServer server(options(m_root));
        // Large, so that a write in place would take long enough for the reader to catch it. Each
        // content is one repeated letter, so any mixture or shortened copy differs from both.
        const int size = 4 * 1024 * 1024;
        const QByteArray a(size, 'a');
        const QByteArray b(size, 'b');
        // The file must exist before the reader starts, as the reader counts a failed open as
        // torn.
        QCOMPARE(ask(server, putReq("", "atomic.html", a)).status, 0);

        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::atomic<int> torn{0};
        const QString path = m_root + "/atomic.html";
        std::thread reader([&] {
            while (!stop) {
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly)) {
                    ++torn;   // the file must never be missing either
                    continue;
                }
                const QByteArray got = f.readAll();
                if (got != a && got != b)
                    ++torn;
                ++reads;
            }
        });
        // Starts with b because the file holds a, then alternates, so each upload really changes
        // the content.
        for (int i = 0; i < 12; ++i)
            QCOMPARE(ask(server, putReq("", "atomic.html", i % 2 ? a : b)).status, 0);
        // Waits for more than 20 completed reads, so that a torn count of 0 rests on enough of
        // them.
        QTRY_VERIFY(reads > 20);
        stop = true;
        reader.join();
        QCOMPARE(torn.load(), 0);
    }
};

// Needs no display: only a core application is created, which is enough for the event loop that
// qWait and QTRY_VERIFY run.
QTEST_GUILESS_MAIN(TestServerFiles)
#include "tst_server_files.moc"
