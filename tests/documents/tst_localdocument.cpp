// Local documents: opening, saving under a checked name without ever
// losing the file already there, and clearing.
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"
#include "MessageBoxAnswerer.h"

#include <CTavFileDialog.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kSaveTitle = QStringLiteral("Save to Html File");
const QString kGenericTitle = QStringLiteral("Модуль просмотра документа Html");

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Limits the size of files this process may write, for one scope: a write
// past it fails part-way, as on a full disk (root included).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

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
    void saveOntoDeviceWarns();
    void clear();

private:
    QTemporaryDir m_dir;
};

void TestLocalDocument::openShowsUtf8AndSwitchesToLocal()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Серверный</p>"), QStringLiteral("reports/day.html")));
    f.view->SetSubscriptionButton(true);
    const QString path = m_dir.filePath(QStringLiteral("сводка.html"));
    const QString html = QStringLiteral("<html><body><p>Подстанция №5: нагрузка 80%</p></body></html>");
    QVERIFY(writeFile(path, html.toUtf8()));

    f.view->slot_fileDialogSelected(path);

    QCOMPARE(f.viewText(), QStringLiteral("Подстанция №5: нагрузка 80%"));
    QCOMPARE(f.view->m_htmlText, html);
    QCOMPARE(f.view->m_title, path);
    QVERIFY(f.view->windowTitle().startsWith(path));
    QCOMPARE(f.view->m_serverDir, QString());
    QCOMPARE(f.view->m_serverFileName, QString());
    QVERIFY(!f.view->m_actAutoUpdate->isChecked());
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

void TestLocalDocument::openUnreadableChangesNothing()
{
    QFETCH(QString, path);
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Серверный</p>"), QStringLiteral("reports/day.html")));
    f.view->SetSubscriptionButton(true);
    f.view->m_title = QStringLiteral("day");
    QPointer<QTextDocument> doc = f.view->m_document;

    MessageBoxAnswerer boxes;
    f.view->slot_fileDialogSelected(path);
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
    QVERIFY(writeFile(path, QByteArray("<p>\xcf\xf0\xe8\xe2\xe5\xf2 ok</p>")));   // Windows-1251 bytes
    f.view->slot_fileDialogSelected(path);
    QVERIFY(f.viewText().endsWith(QStringLiteral(" ok")));
    QVERIFY(f.viewText().contains(QChar(QChar::ReplacementCharacter)));
    QCOMPARE(f.view->m_title, path);
}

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
    QTest::newRow("trailing dot") << "report." << "report.html" << "Расширение файла  будет изменено на html";
    QTest::newRow("dot only in a directory") << "my.dir/report" << "my.html"
                                             << "Расширение файла dir/report будет изменено на html";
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
        QCOMPARE(boxes.seen.first().text, boxText.contains(QLatin1String("%1")) ? boxText.arg(dir.path()) : boxText);
        QCOMPARE(boxes.seen.first().icon, QMessageBox::Information);
        QCOMPARE(boxes.seen.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!boxes.seen.first().hasParent);
    }
    const QString target = dir.filePath(written);
    QVERIFY2(QFileInfo(target).isFile(), qPrintable(target));
    QCOMPARE(QString::fromUtf8(readFile(target)), f.edit()->toHtml());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);   // no temporary left
}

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

    MessageBoxAnswerer boxes({answer});
    f.view->slot_fileDialog2_Selected(path);

    QCOMPARE(boxes.seen.size(), 1);
    const auto& box = boxes.seen.first();
    QCOMPARE(box.title, kSaveTitle);
    QCOMPARE(box.text, QStringLiteral("Файл %1 уже существует. Перезаписать?").arg(path));
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
    QCOMPARE(readFile(path) == "old", !replaced);
}

void TestLocalDocument::failedSaveKeepsOldFileAndWarns_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("write fails part-way (disk full)") << "partial";
    QTest::newRow("directory does not exist") << "missing-dir";
    QTest::newRow("read-only directory") << "read-only";
}

void TestLocalDocument::failedSaveKeepsOldFileAndWarns()
{
    QFETCH(QString, situation);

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
    QVERIFY(f.show(big));

    // Overwrite? Yes; then the warning.
    MessageBoxAnswerer boxes;
    if (QFileInfo::exists(path))
        boxes.answer(QMessageBox::Yes);
    boxes.answer(QMessageBox::Ok);
    if (situation == QLatin1String("partial")) {
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        f.view->slot_fileDialog2_Selected(path);
    } else if (situation == QLatin1String("read-only")) {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind root");
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        f.view->slot_fileDialog2_Selected(path);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        f.view->slot_fileDialog2_Selected(path);
    }

    QCOMPARE(readFile(dir.filePath(QStringLiteral("report.html"))), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
    QVERIFY(!boxes.seen.isEmpty());
    const auto& warning = boxes.seen.last();
    QCOMPARE(warning.title, kSaveTitle);
    QCOMPARE(warning.icon, QMessageBox::Warning);
    QVERIFY2(warning.text.startsWith(QStringLiteral("Не удалось сохранить файл %1: ").arg(path)), qPrintable(warning.text));
    QVERIFY2(warning.text.size() > QStringLiteral("Не удалось сохранить файл %1: ").arg(path).size(),
             "the reason is named");
    QVERIFY(!warning.hasParent);
    QCOMPARE(boxes.unanswered, 0);
}

void TestLocalDocument::saveOntoDeviceWarns()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.html"));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));

    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Отчёт</p>")));
    MessageBoxAnswerer boxes({QMessageBox::Yes, QMessageBox::Ok});
    f.view->slot_fileDialog2_Selected(path);

    QCOMPARE(boxes.seen.size(), 2);
    QCOMPARE(boxes.seen.at(0).icon, QMessageBox::Question);
    QCOMPARE(boxes.seen.at(1).icon, QMessageBox::Warning);
    QVERIFY(boxes.seen.at(1).text.startsWith(QStringLiteral("Не удалось сохранить файл %1: ").arg(path)));
    // The device stays a device: nothing was put in its place.
    QVERIFY(QFileInfo(path).isSymLink());
    QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
}

void TestLocalDocument::clear()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Насос 1 в работе</p>"), QStringLiteral("reports/day.html")));
    f.view->SetSubscriptionButton(true);
    QPointer<QTextDocument> doc = f.view->m_document;

    f.view->m_actClear->trigger();

    QCOMPARE(f.viewText(), QString());
    QVERIFY(doc && doc->isEmpty());
    QCOMPARE(f.view->m_document, doc.data());
    QCOMPARE(f.view->m_title, kGenericTitle);
    QCOMPARE(f.view->m_htmlText, QStringLiteral("<p>Насос 1 в работе</p>"));
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("day.html"));
    QVERIFY(f.view->m_actAutoUpdate->isChecked());

    f.view->m_findEdit->setText(QStringLiteral("Насос"));
    f.view->OnActNextClick(false);
    QVERIFY(!f.edit()->textCursor().hasSelection());
}

QTEST_MAIN(TestLocalDocument)
#include "tst_localdocument.moc"
