// Local documents: opening, saving under a checked name without ever
// losing the file already there, clearing, and the local paths that are no
// document (pipes, devices, oversized files) for opening, saving and the
// reload's upload.
#include "CTavDocumentPreparer.h"
#include "CTavDocumentSign.h"
#include "CTavHtmlBounds.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "FifoWatchdog.h"
#include "LinkQTextEdit.h"
#include "MessageBoxAnswerer.h"
#include "TavServerName.h"

#include <CTavFileDialog.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kSaveTitle = QStringLiteral("Save to Html File");
// The title the view goes back to when it is emptied; clear() expects it in place of the report's
// own title.
const QString kGenericTitle = QStringLiteral("Модуль просмотра документа Html");

// A file that cannot be opened yields the marker "<unreadable>" rather than an empty array, so a
// check against expected contents fails visibly and a lost file is never taken for an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Limits the size of files this process may write, for one scope: a write
// past it fails part-way, as on a full disk (root included).
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered: its default action ends the process, while
    // with it ignored an oversized write returns EFBIG to the caller. Only the soft limit changes,
    // so the destructor can raise it again without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit goes back up before the old handler returns, so no write can meet the lowered
    // limit while the signal would end the process again.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    // Holds the limits as they were, both soft and hard; the lowered limit is built from a copy of
    // it.
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

// Should a step open the pipe for writing, the GUI thread would wait for
// a reader: after the grace time this opens the reading end and drains it,
// so the test goes on and reports it (fired()).
class PipeWriterRescue {
public:
    // The thread starts in the constructor body, when the members it uses already exist. The path
    // is encoded beforehand, so the thread only reads a byte array that nobody changes.
    explicit PipeWriterRescue(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> g(m_lock);
            // The predicate form returns true as soon as m_done is set, within the five seconds,
            // and spurious wakeups do not end it. A step that returns in time therefore ends the
            // thread here, with the pipe untouched.
            if (m_wake.wait_for(g, std::chrono::seconds(5), [this] { return m_done; }))
                return;
            // Opening a FIFO for reading with O_NONBLOCK succeeds at once even without a writer,
            // and its presence lets a writer blocked in open() go on. If the open fails, fd is
            // negative and the loop below is skipped.
            const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            char buffer[4096];
            // Each wait of 20 ms gives up the lock, which is what lets the destructor set m_done.
            // On a pipe the inner read loop stops both at 0 (no writer) and at -1 (a writer, but
            // no data yet), so the thread comes back here and keeps draining until told to stop.
            while (fd >= 0 && !m_wake.wait_for(g, std::chrono::milliseconds(20), [this] { return m_done; })) {
                while (::read(fd, buffer, sizeof buffer) > 0)
                    m_fired = true;
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    // Ends the thread whichever stage it is in, the grace time or the draining, and waits for it,
    // so no reader is left on the pipe after the scope.
    ~PipeWriterRescue()
    {
        {
            // The flag is set under the lock so that the thread cannot check it, find it false and
            // then miss the wakeup. The inner scope frees the lock before join(): the thread needs
            // it to return from its wait, and joining while holding it would deadlock.
            std::lock_guard<std::mutex> g(m_lock);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool fired() const { return m_fired.load(); }

private:
    QByteArray m_path;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    // Atomic because the test's thread reads it through fired() without taking m_lock.
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

// The expected reason is built by the same system call text the running machine gives, decoded
// from the locale's encoding, so the expectations hold in whatever language the system speaks.
QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// What a hostile path names: a pipe made in dir, a device, a file larger
// than a document may be (sparse: it costs no disk).
QString hostilePath(const QString& kind, const QTemporaryDir& dir, std::unique_ptr<FifoWatchdog>* pipe)
{
    // The watchdog is handed to the caller through the pointer, since it has to live as long as
    // the test uses the path. As for the other kinds, an empty result means the path could not be
    // made, and the tests then skip.
    if (kind == QLatin1String("pipe")) {
        pipe->reset(new FifoWatchdog(dir.filePath(QStringLiteral("pipe.html"))));
        return (*pipe)->created() ? (*pipe)->path() : QString();
    }
    // One byte more than the limit is the smallest size that must be refused. resize() extends the
    // file without writing its contents.
    if (kind == QLatin1String("oversized")) {
        const QString path = dir.filePath(QStringLiteral("huge.html"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(kMaxDocumentBytes + 1))
            return QString();
        return path;
    }
    // The folder's name ends in .html, so a save to it is not diverted by the question of the
    // extension and reaches the check of what the name is.
    if (kind == QLatin1String("directory")) {
        const QString path = dir.filePath(QStringLiteral("folder.html"));
        return QDir().mkpath(path) ? path : QString();
    }
    return QFileInfo::exists(kind) ? kind : QString();   // a device by its path
}

} // namespace

// Lets the enum travel through QVariant, which addColumn() and QFETCH in the overwrite test depend
// on.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

class TestLocalDocument : public QObject {
    Q_OBJECT
private slots:
    void openShowsUtf8AndSwitchesToLocal();
    void openUnreadableChangesNothing_data();
    void openUnreadableChangesNothing();
    void openInvalidUtf8ShowsReplacements();
    void commandsShowTheirDialogs();
    void saveExtension_data();
    void saveExtension();
    void saveWritesTheViewsOwnHtml();
    void overwrite_data();
    void overwrite();
    void failedSaveKeepsOldFileAndWarns_data();
    void failedSaveKeepsOldFileAndWarns();
    void saveRefusesWhatIsNoFile_data();
    void saveRefusesWhatIsNoFile();
    void openRefusesWhatIsNoDocument_data();
    void openRefusesWhatIsNoDocument();
    void reloadUploadsOnlyRegularFiles_data();
    void reloadUploadsOnlyRegularFiles();
    void clear();

private:
    // Shared by the tests of this class, so each file made in it needs a name of its own. Tests
    // that count or list directory entries make a separate directory instead.
    QTemporaryDir m_dir;
};

// Starts from a server document with auto-update on, so that the emptied server name and the
// unchecked action afterwards are real changes and not the state of a new view.
void TestLocalDocument::openShowsUtf8AndSwitchesToLocal()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Серверный</p>"), QStringLiteral("reports/day.html")));
    f.view->SetSubscriptionButton(true);
    const QString path = m_dir.filePath(QStringLiteral("сводка.html"));
    const QString html = QStringLiteral("<html><body><p>Подстанция №5: нагрузка 80%</p></body></html>");
    QVERIFY(writeFile(path, html.toUtf8()));

    f.view->slot_fileDialogSelected(path);
    // The slot only hands the text over and the document is shown later, so nothing about the view
    // can be checked before this.
    QVERIFY(f.settled());

    QCOMPARE(f.viewText(), QStringLiteral("Подстанция №5: нагрузка 80%"));
    QCOMPARE(f.view->m_htmlText, html);
    QCOMPARE(f.view->m_title, path);
    QVERIFY(f.view->windowTitle().startsWith(path));
    QCOMPARE(f.view->m_serverDir, QString());
    QCOMPARE(f.view->m_serverFileName, QString());
    QVERIFY(!f.view->m_actAutoUpdate->isChecked());
    // Reload stays available although the server directory and file name are now empty.
    QVERIFY(f.view->m_actReload->isEnabled());
    QCOMPARE(f.edit()->document(), f.view->m_document);
    QVERIFY(f.log().isEmpty());
}

void TestLocalDocument::openUnreadableChangesNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("нет.html"));
    QTest::newRow("directory") << m_dir.path();
    QTest::newRow("inside a missing directory") << m_dir.filePath(QStringLiteral("missing/report.html"));
}

// A server document with its title, name and auto-update is set up first, so there is something to
// lose; a path that cannot be read must leave each of them as it was, and without a message box.
void TestLocalDocument::openUnreadableChangesNothing()
{
    QFETCH(QString, path);
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Серверный</p>"), QStringLiteral("reports/day.html")));
    f.view->SetSubscriptionButton(true);
    f.view->m_title = QStringLiteral("day");
    // A QPointer becomes null when the document is deleted. A plain pointer could compare equal to
    // a new document that happened to get the same address.
    QPointer<QTextDocument> doc = f.view->m_document;

    MessageBoxAnswerer boxes;
    f.view->slot_fileDialogSelected(path);
    // Nothing read, nothing prepared.
    QVERIFY(!f.view.get()->m_preparer->isPending());
    // Anything queued by the slot gets its chance to run here, so a late change of the view would
    // be caught by the checks below.
    QCoreApplication::processEvents();

    QCOMPARE(f.viewText(), QStringLiteral("Серверный"));
    QCOMPARE(f.view->m_document, doc.data());
    QCOMPARE(f.view->m_title, QStringLiteral("day"));
    QCOMPARE(f.view->m_serverDir, QStringLiteral("reports"));
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("day.html"));
    QVERIFY(f.view->m_actAutoUpdate->isChecked());
    QVERIFY(boxes.seen.isEmpty());
}

void TestLocalDocument::openInvalidUtf8ShowsReplacements()
{
    DocFixture f;
    const QString path = m_dir.filePath(QStringLiteral("cp1251.html"));
    // None of the six bytes lies in the range 0x80 to 0xBF, so none can continue a UTF-8 sequence
    // and no letter can come out of them. The ASCII " ok" that follows must survive undamaged.
    QVERIFY(writeFile(path, QByteArray("<p>\xcf\xf0\xe8\xe2\xe5\xf2 ok</p>")));   // Windows-1251 bytes
    f.view->slot_fileDialogSelected(path);
    QVERIFY(f.settled());
    QVERIFY(f.viewText().endsWith(QStringLiteral(" ok")));
    QVERIFY(f.viewText().contains(QChar(QChar::ReplacementCharacter)));
    QCOMPARE(f.view->m_title, path);
    // One line for the load, not one per bad byte.
    QCOMPARE(f.logTexts(QStringLiteral("CTavViewHtml::slot_fileDialogSelected")),
             QStringList{QStringLiteral("Файл %1 не в кодировке UTF-8: недопустимые байты показаны знаком \uFFFD")
                             .arg(path)});
}

// The two actions must open separate dialogs. Each dialog is hidden again by hand, and merely
// showing them must not create a document.
void TestLocalDocument::commandsShowTheirDialogs()
{
    DocFixture f;
    f.view->m_actLoadHtml->trigger();
    QVERIFY(f.view->m_openFileDialog->isVisible());
    QVERIFY(!f.view->m_saveFileDialog->isVisible());
    f.view->m_openFileDialog->hide();
    f.view->m_actSaveHtml->trigger();
    QVERIFY(f.view->m_saveFileDialog->isVisible());
    f.view->m_saveFileDialog->hide();
    QVERIFY(f.view->m_document == nullptr);
}

// Rows are the name chosen, the file expected and the message. html is accepted in whatever case
// and keeps its spelling, with no box; other names are changed with a single notice.
void TestLocalDocument::saveExtension_data()
{
    QTest::addColumn<QString>("chosen");     // relative to the test directory
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("boxText");    // %1: the test directory; empty: no box

    QTest::newRow("no extension") << "report" << "report.html"
                                  << "Расширение файла %1/report отсутствует и будет добавлено (html)";
    QTest::newRow("another extension") << "report.txt" << "report.html" << "Расширение файла txt будет изменено на html";
    QTest::newRow("html in capitals") << "report.HTML" << "report.HTML" << "";
    QTest::newRow("html mixed case") << "report.HtMl" << "report.HtMl" << "";
    // The extension after the last dot is empty, which leaves two spaces in the message where its
    // name would stand.
    QTest::newRow("trailing dot") << "report." << "report.html" << "Расширение файла  будет изменено на html";
    // The last dot of the whole path counts, even one in a directory's name: for "my.dir/report"
    // the extension is "dir/report" and the result is "my.html" next to it. That is why my.dir
    // need not exist.
    QTest::newRow("dot only in a directory") << "my.dir/report" << "my.html"
                                             << "Расширение файла dir/report будет изменено на html";
    // Only what follows the last dot is replaced, so the earlier .html stays and the result is
    // report.html.html.
    QTest::newRow("two extensions") << "report.html.bak" << "report.html.html"
                                    << "Расширение файла bak будет изменено на html";
}

void TestLocalDocument::saveExtension()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, boxText);

    QTemporaryDir dir;
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Отчёт о смене</p>")));

    MessageBoxAnswerer boxes({QMessageBox::Ok});
    f.view->slot_fileDialog2_Selected(dir.filePath(chosen));

    if (boxText.isEmpty()) {
        QVERIFY(boxes.seen.isEmpty());
    } else {
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, kSaveTitle);
        // arg() is applied only to texts that hold %1; without a marker QString would leave the
        // text alone but print a warning.
        QCOMPARE(boxes.seen.first().text, boxText.contains(QLatin1String("%1")) ? boxText.arg(dir.path()) : boxText);
        QCOMPARE(boxes.seen.first().icon, QMessageBox::Information);
        QCOMPARE(boxes.seen.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!boxes.seen.first().hasParent);
    }
    const QString target = dir.filePath(written);
    QVERIFY2(QFileInfo(target).isFile(), qPrintable(target));
    // The bytes on disk must be the UTF-8 form of what the text edit itself gives as HTML,
    // compared in full.
    QCOMPARE(QString::fromUtf8(readFile(target)), f.edit()->toHtml());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);   // no temporary left
}

// The text is added through a cursor on the document, not through the HTML, so it can reach the
// file only if the save takes the document as it stands.
void TestLocalDocument::saveWritesTheViewsOwnHtml()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Исходный текст</p>")));
    QTextCursor cursor(f.view->m_document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" и правка оператора"));

    const QString path = m_dir.filePath(QStringLiteral("typed.html"));
    MessageBoxAnswerer boxes;
    f.view->slot_fileDialog2_Selected(path);
    QVERIFY(boxes.seen.isEmpty());
    const QString saved = QString::fromUtf8(readFile(path));
    QVERIFY(saved.contains(QStringLiteral("Исходный текст и правка оператора")));
    QVERIFY(saved.contains(QStringLiteral("<!DOCTYPE HTML")));   // the view's form, not the source
    // The toolkit writes its paragraphs with style attributes, so the bare tag of the source must
    // not be found in the file.
    QVERIFY(!saved.contains(QStringLiteral("<p>Исходный текст</p>")));
}

void TestLocalDocument::overwrite_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("Yes replaces") << QMessageBox::Yes << true;
    QTest::newRow("No keeps") << QMessageBox::No << false;
}

void TestLocalDocument::overwrite()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, replaced);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    QVERIFY(writeFile(path, "old"));
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Новый</p>")));

    // Exactly one answer is queued: the name already ends in .html, so the question about
    // overwriting is the only box expected.
    MessageBoxAnswerer boxes({answer});
    f.view->slot_fileDialog2_Selected(path);

    QCOMPARE(boxes.seen.size(), 1);
    const auto& box = boxes.seen.first();
    QCOMPARE(box.title, kSaveTitle);
    QCOMPARE(box.text, QStringLiteral("Файл %1 уже существует. Перезаписать?").arg(path));
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
    // With Yes the contents are no longer "old", so both sides are false; with No both are true.
    QCOMPARE(readFile(path) == "old", !replaced);
}

void TestLocalDocument::failedSaveKeepsOldFileAndWarns_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");   // the system's own words
    // The limit on file size reports EFBIG, which takes the part of the disk-full error here: some
    // bytes are written before the failure comes.
    QTest::newRow("write fails part-way (disk full)") << "partial" << systemReason(EFBIG);
    QTest::newRow("directory does not exist") << "missing-dir" << systemReason(ENOENT);
    QTest::newRow("read-only directory") << "read-only" << systemReason(EACCES);
}

// In each situation the old report must stay byte for byte, no temporary file may remain, and the
// user gets one warning whose text is also the only log line of the save.
void TestLocalDocument::failedSaveKeepsOldFileAndWarns()
{
    QFETCH(QString, situation);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("report.html"));
    const QByteArray old = "старый отчёт, который нельзя потерять";
    QVERIFY(writeFile(path, old));
    if (situation == QLatin1String("missing-dir"))
        path = dir.filePath(QStringLiteral("missing/report.html"));

    DocFixture f;
    QString big;
    for (int i = 0; i < 4000; ++i)
        big += QStringLiteral("<p>Строка %1 отчёта</p>").arg(i);
    // 4000 paragraphs of at least 15 characters are 60000 characters and more, far beyond the 4096
    // bytes allowed in the partial case, so the write is sure to break off in the middle.
    QVERIFY(f.show(big));

    // Overwrite? Yes; then the warning.
    MessageBoxAnswerer boxes;
    // Answers are used in order. The question about overwriting comes only when the target exists;
    // for the missing directory the warning is the first box, and a Yes queued there would go to
    // it.
    if (QFileInfo::exists(path))
        boxes.answer(QMessageBox::Yes);
    boxes.answer(QMessageBox::Ok);
    if (situation == QLatin1String("partial")) {
        // The limit lives only in this block, so it covers the save and not what the test writes
        // elsewhere afterwards.
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        f.view->slot_fileDialog2_Selected(path);
    } else if (situation == QLatin1String("read-only")) {
        // Root may write into the directory whatever its mode, so the expected EACCES would never
        // come.
        if (::geteuid() == 0)
            QSKIP("permissions do not bind root");
        // Without write permission the directory takes no new entries, while report.html inside it
        // stays writable itself. The failure expected here therefore depends on the save making a
        // new file beside the old one instead of writing over it.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        f.view->slot_fileDialog2_Selected(path);
        // Write permission is given back so that the listing below works on an ordinary directory
        // and QTemporaryDir can remove its contents.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        f.view->slot_fileDialog2_Selected(path);
    }

    QCOMPARE(readFile(dir.filePath(QStringLiteral("report.html"))), old);
    // Hidden files are counted too, so a temporary file with a leading dot would not go unnoticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    QVERIFY(!boxes.seen.isEmpty());
    const auto& warning = boxes.seen.last();
    QCOMPARE(warning.title, kSaveTitle);
    QCOMPARE(warning.icon, QMessageBox::Warning);
    const QString text = QStringLiteral("Не удалось сохранить файл %1: %2").arg(path, reason);
    QCOMPARE(warning.text, text);
    QVERIFY(!warning.hasParent);
    // Every box that came had an answer waiting, so no further, unexpected box was shown.
    QCOMPARE(boxes.unanswered, 0);
    QCOMPARE(f.logTexts(QStringLiteral("CTavViewHtml::slot_fileDialog2_Selected")), QStringList{text});
}

// A name that is no regular file is refused before anything is asked or
// written: one warning naming why, the same in the log, the name left as
// it was (a pipe named *.html would hold the GUI thread until a reader came).
void TestLocalDocument::saveRefusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "pipe" << QStringLiteral("это именованный канал, а не обычный файл");
    QTest::newRow("link to a device") << "/dev/full" << QStringLiteral("это устройство, а не обычный файл");
    QTest::newRow("directory") << "directory" << QStringLiteral("это каталог, а не обычный файл");
}

void TestLocalDocument::saveRefusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    std::unique_ptr<FifoWatchdog> pipe;
    QString path = hostilePath(kind, dir, &pipe);
    if (path.isEmpty())
        QSKIP("cannot make it here");
    // A device is reached through a link named device.html in the test's directory. That gives it
    // the right extension and puts it in the listings compared before and after.
    if (kind.startsWith(QLatin1Char('/'))) {
        const QString link = dir.filePath(QStringLiteral("device.html"));
        QVERIFY(QFile::link(path, link));
        path = link;
    }
    // Without QDir::System a named pipe is left out of this listing, so a pipe replaced by an
    // ordinary file would appear as a new entry in the second one.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Отчёт</p>")));
    // Only one Ok is queued: although the name exists, the refusal has to come without the
    // question about overwriting.
    MessageBoxAnswerer boxes({QMessageBox::Ok});
    {
        // The rescue surrounds only the save. If the save did wait on the pipe, this frees it
        // after five seconds, and the test fails instead of hanging.
        PipeWriterRescue rescue(path);
        f.view->slot_fileDialog2_Selected(path);
        QVERIFY2(!rescue.fired(), "the save opened the pipe");
    }

    const QString text = QStringLiteral("Не удалось сохранить файл %1: %2").arg(path, reason);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen.first().text, text);
    QCOMPARE(f.logTexts(QStringLiteral("CTavViewHtml::slot_fileDialog2_Selected")), QStringList{text});
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QCOMPARE(QFileInfo(path).isFile(), false);
}

// FILE=, file_local= and the open dialog all read through one road: a pipe,
// a device or an oversized file is refused with a log line that says why,
// without blocking, and the shown document stays, with a note over it that
// says the same.
void TestLocalDocument::openRefusesWhatIsNoDocument_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("reason");
    const QString pipe = QStringLiteral("это именованный канал, а не обычный файл");
    const QString device = QStringLiteral("это устройство, а не обычный файл");
    QTest::newRow("named pipe in FILE=") << "pipe" << "FILE" << pipe;
    QTest::newRow("named pipe in file_local=") << "pipe" << "file_local" << pipe;
    QTest::newRow("named pipe from the dialog") << "pipe" << "dialog" << pipe;
    QTest::newRow("/dev/zero in FILE=") << "/dev/zero" << "FILE" << device;
    QTest::newRow("/dev/urandom from the dialog") << "/dev/urandom" << "dialog" << device;
    // The file is one byte over 32 MiB. Rounded to the nearest tenth it would read 32,0, so the
    // expected 32,1 requires rounding up; otherwise the message would call a size larger than one
    // that looks equal.
    QTest::newRow("larger than a document may be")
        << "oversized" << "dialog"
        << QStringLiteral("размер 32,1 МиБ больше предела 32 МиБ");
    QTest::newRow("directory") << "directory" << "dialog" << QStringLiteral("это каталог, а не обычный файл");
}

// The dialog's route calls the slot directly, the other two go through SetParamCommand(), and all
// must end in the same refusal: same log source, same text, same note.
void TestLocalDocument::openRefusesWhatIsNoDocument()
{
    QFETCH(QString, kind);
    QFETCH(QString, route);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    std::unique_ptr<FifoWatchdog> pipe;
    const QString path = hostilePath(kind, dir, &pipe);
    if (path.isEmpty())
        QSKIP("cannot make it here");

    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Серверный</p>"), QStringLiteral("reports/day.html")));
    QPointer<QTextDocument> doc = f.view->m_document;
    f.app->clearLog();
    // The watchdog is armed only around the opening call, so it judges that call and not the
    // making of the pipe or the fixture.
    if (pipe)
        pipe->arm();
    if (route == QLatin1String("dialog"))
        f.view->slot_fileDialogSelected(path);
    else
        QCOMPARE(f.view->SetParamCommand(route + QLatin1Char('=') + path), 1);
    // Disarmed before fired() is read, so the result is that of the call alone.
    if (pipe) {
        pipe->disarm();
        QVERIFY2(!pipe->fired(), "the pipe was opened");
    }
    // The refusal comes before anything is handed over for preparation, so no document can still
    // turn up later.
    QVERIFY(!f.view.get()->m_preparer->isPending());

    QCOMPARE(f.viewText(), QStringLiteral("Серверный"));
    QCOMPARE(f.view->m_document, doc.data());
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("day.html"));
    QCOMPARE(f.logTexts(QStringLiteral("CTavViewHtml::slot_fileDialogSelected")),
             QStringList{QStringLiteral("Файл %1 не открыт: %2").arg(path, reason)});
    auto* sign = f.view->findChild<CTavDocumentSign*>(QStringLiteral("documentSign"));
    QVERIFY(sign);
    // Not an update of the shown report: the note says what was refused.
    QCOMPARE(sign->note(), QStringLiteral("Файл %1 не открыт: %2").arg(path, reason));
    // Gone with the next document shown.
    QVERIFY(f.show(QStringLiteral("<p>Следующий</p>"), QStringLiteral("next.html")));
    QCOMPARE(sign->note(), QString());
}

// The reload sends the local copy named by file_server, a name relative to
// the current directory that is also the server file's: only a regular
// file below that directory and within the document size, and every upload
// is logged with what was sent. Names that could never be a file of the
// server's data root send nothing.
void TestLocalDocument::reloadUploadsOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");   // empty: sent; %1: the current directory
    QTest::newRow("named pipe") << "pipe" << QStringLiteral("это именованный канал, а не обычный файл");
    // The device is refused for its name: being absolute is found out before what kind of file it
    // is, hence not the reason about devices.
    QTest::newRow("/dev/zero") << "/dev/zero" << QStringLiteral("абсолютное имя");
    QTest::newRow("larger than a document may be")
        << "oversized"
        << QStringLiteral("размер 32,1 МиБ больше предела 32 МиБ");
    QTest::newRow("a regular file: sent, and said so") << "regular" << QString();
    QTest::newRow("in a subdirectory: sent") << "subdirectory" << QString();
    QTest::newRow("absolute name of a regular file") << "absolute" << QStringLiteral("абсолютное имя");
    QTest::newRow("a name with ..") << "dotdot" << QStringLiteral("имя с компонентом «..»");
    QTest::newRow("a link to a file outside") << "link outside" << QStringLiteral("файл лежит вне каталога %1");
}

void TestLocalDocument::reloadUploadsOnlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString cwd = QDir::currentPath();
    // The names given to file_server are resolved against the current directory, so the test moves
    // into its own.
    QVERIFY(QDir::setCurrent(dir.path()));
    // Puts the current directory back on every way out, including the early returns of QVERIFY and
    // QSKIP. Declared after dir, it is destroyed first, so the process has left the directory
    // before it is removed.
    struct Back {
        QString to;
        ~Back() { QDir::setCurrent(to); }
    } back{cwd};
    // The message names the resolved directory, which differs from dir.path() where the temporary
    // path itself leads through a link.
    if (reason.contains(QLatin1String("%1")))
        reason = reason.arg(QFileInfo(dir.path()).canonicalFilePath());

    std::unique_ptr<FifoWatchdog> pipe;
    const QByteArray content = "<p>локальная копия</p>";
    QString path = QStringLiteral("copy.html");
    if (kind == QLatin1String("regular")) {
        QVERIFY(writeFile(path, content));
    } else if (kind == QLatin1String("subdirectory")) {
        QVERIFY(QDir().mkpath(QStringLiteral("reports")));
        path = QStringLiteral("reports/copy.html");
        QVERIFY(writeFile(path, content));
    } else if (kind == QLatin1String("absolute")) {
        QVERIFY(writeFile(path, content));
        // The same file as in the sent case, named in full: it lies below the current directory,
        // so the refusal can only be due to the form of its name.
        path = dir.filePath(path);
    } else if (kind == QLatin1String("dotdot")) {
        QVERIFY(writeFile(path, content));
        // For a directory /tmp/abc this gives "../abc/copy.html", which leads back to the very
        // same file. The component alone is reason enough to refuse it.
        path = QStringLiteral("../") + QFileInfo(dir.path()).fileName() + QStringLiteral("/copy.html");
    } else if (kind == QLatin1String("link outside")) {
        QVERIFY(writeFile(outside.filePath(QStringLiteral("secret.html")), content));
        // The name is relative and looks harmless; only following the link shows that the file
        // lies outside.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret.html")), path));
    } else {
        path = hostilePath(kind, dir, &pipe);
        // The pipe and the large file are made under a full path and turned into names such as
        // pipe.html, or they would be refused as absolute. /dev/zero is not below dir and stays as
        // it is.
        if (path.startsWith(dir.path()))
            path = QDir(dir.path()).relativeFilePath(path);
    }
    if (path.isEmpty())
        QSKIP("cannot make it here");

    DocFixture f;
    QCOMPARE(f.view->SetParamCommand(QStringLiteral("file_server=") + path), 1);
    f.view->SetSubscriptionButton(false);
    f.app->clearLog();
    // Cleared after the parameter and the subscription are set, so the requests and log lines
    // counted below belong to the reload.
    f.backend.clearRequests();
    MessageBoxAnswerer boxes;
    if (pipe)
        pipe->arm();
    f.view->m_actReload->trigger();
    if (pipe) {
        pipe->disarm();
        QVERIFY2(!pipe->fired(), "the pipe was opened");
    }

    QVERIFY(boxes.seen.isEmpty());
    // A refused upload does not stop the reload itself: the request is made in both cases, and
    // without a message box.
    QVERIFY(f.view->m_reloadRequested);
    // The title is set as for any reload.
    QCOMPARE(f.view->m_title, tavCutExtension(f.view->m_serverFileName));
    // The reload may send other requests as well; only the uploads are counted.
    QList<ScriptedBackend::Request> puts;
    for (const auto& r : f.backend.requests()) {
        if (r.kind == TavRequest::Put)
            puts << r;
    }
    const QStringList lines = f.logTexts(QStringLiteral("CTavViewHtml::SaveServerFile"));
    if (reason.isEmpty()) {
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().body, content);
        // The log gives the local file by its full path and the server's by the relative name. The
        // size is in bytes, not characters: 36 for this content, whose 22 characters include 14
        // Cyrillic ones of two bytes.
        QCOMPARE(lines, QStringList{QStringLiteral("Файл %1 (%2 байт) отправлен на сервер как %3")
                                        .arg(dir.filePath(path))
                                        .arg(content.size())
                                        .arg(path)});
    } else {
        QCOMPARE(puts.size(), 0);
        QCOMPARE(lines, QStringList{QStringLiteral("Файл %1 не отправлен на сервер: %2").arg(path, reason)});
    }
}

// Clearing empties the text in place: the document object, the source text, the server name and
// the subscription all stay, and only the contents and the title change.
void TestLocalDocument::clear()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Насос 1 в работе</p>"), QStringLiteral("reports/day.html")));
    f.view->SetSubscriptionButton(true);
    QPointer<QTextDocument> doc = f.view->m_document;

    f.view->m_actClear->trigger();

    QCOMPARE(f.viewText(), QString());
    // The pointer must still be set as well as the text gone; a document deleted and replaced
    // would fail here.
    QVERIFY(doc && doc->isEmpty());
    QCOMPARE(f.view->m_document, doc.data());
    QCOMPARE(f.view->m_title, kGenericTitle);
    QCOMPARE(f.view->m_htmlText, QStringLiteral("<p>Насос 1 в работе</p>"));
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("day.html"));
    QVERIFY(f.view->m_actAutoUpdate->isChecked());

    f.view->m_findEdit->setText(QStringLiteral("Насос"));
    // The word is still in m_htmlText, so a search that selects nothing shows that it looks in the
    // emptied document.
    f.view->OnActNextClick(false);
    QVERIFY(!f.edit()->textCursor().hasSelection());
}

// A load hands its text over and returns; a clear before the document is
// shown drops it, or the document would come back after the clear.
QTEST_MAIN(TestLocalDocument)
#include "tst_localdocument.moc"
