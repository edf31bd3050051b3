// Server documents: the request, the reply handling, the log lines, the
// document each load shows, and the reload command.
#include "CTavDocumentPreparer.h"
#include "CTavHtmlBounds.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"
#include "MessageBoxAnswerer.h"
#include "TavTestTable.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextDocument>
#include <QtTest>

namespace {

// The source tag that loadLines() matches, so it must equal the source the view writes with its
// load messages.
const QString kSource = QStringLiteral("CTavViewHtml::LoadServerFile");

// Names go to the server in Windows-1251, one byte per Cyrillic letter, while document content is
// UTF-8. Expected request bytes are built here so that the two encodings are not mixed up.
QByteArray cp1251(const QString& text)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

// Keeps log order and drops lines from other sources, so a test can count load messages without
// being disturbed by whatever else was logged.
QList<TavLogLine> loadLines(const DocFixture& f)
{
    QList<TavLogLine> out;
    for (const TavLogLine& l : f.log()) {
        if (l.source == kSource)
            out.append(l);
    }
    return out;
}

// Each value selects one scripted fault in failures(). The first three leave the view without a
// usable reply; the last three deliver a reply that yields no file record.
enum class Failure { Refused, LinkDrops, NoBlock, StatusNotZero, BadPackedText, NoRecord };

} // namespace

// QtTest keeps column values in QVariant, so addColumn<Failure> and QFETCH need this declaration.
// It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Failure)

class TestServerDocument : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs these slots in the order declared and pairs a test with its rows by name:
    // renaming nameSplits() without nameSplits_data() would leave the test with no data.
    void nameSplits_data();
    void nameSplits();
    void failures_data();
    void failures();
    void recordWithoutContentShowsEmptyDocument();
    void invalidUtf8IsShownWithReplacements_data();
    void invalidUtf8IsShownWithReplacements();
    void eachLoadShowsNewDocumentAndReleasesOld();
    void reloadWithoutServerParameterWarns();
    void replyAboveDocumentSizeRefusedBeforeUnpacking_data();
    void replyAboveDocumentSizeRefusedBeforeUnpacking();
    void reloadTakesNameFromParameter_data();
    void reloadTakesNameFromParameter();
    void reloadUploadsLaunchFileThenUpdateShowsIt();
    void reloadWithoutLocalFileSendsNothing();
};

// The sent and stored forms have separate columns because they can differ, in encoding and, for a
// file in the root, in the directory itself.
void TestServerDocument::nameSplits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("sentDir");
    QTest::addColumn<QByteArray>("sentName");
    QTest::addColumn<QString>("storedDir");
    QTest::addColumn<QString>("storedName");

    QTest::newRow("bare name: empty directory") << "report.html" << QByteArray("") << QByteArray("report.html") << ""
                                                << "report.html";
    QTest::newRow("root: '/' sent, stored empty") << "/report.html" << QByteArray("/") << QByteArray("report.html") << ""
                                                  << "report.html";
    // The split is at the last slash: a/b/report.html gives directory a/b and name report.html,
    // with the slash itself in neither part.
    QTest::newRow("directory kept") << "a/b/report.html" << QByteArray("a/b") << QByteArray("report.html") << "a/b"
                                    << "report.html";
    // The six letters of the directory are sent as six bytes, where UTF-8 would take twelve. The
    // view's own fields keep the Unicode text.
    QTest::newRow("names in the session codec") << QStringLiteral("Отчёты/сводка.html") << cp1251(QStringLiteral("Отчёты"))
                                                << cp1251(QStringLiteral("сводка.html")) << QStringLiteral("Отчёты")
                                                << QStringLiteral("сводка.html");
}

// The file is registered under the expected bytes, then the test checks the one request made, the
// name the view remembers and the text shown. A successful load leaves no load message.
void TestServerDocument::nameSplits()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, sentDir);
    QFETCH(QByteArray, sentName);
    QFETCH(QString, storedDir);
    QFETCH(QString, storedName);

    DocFixture f;
    f.backend.setFile(sentDir, sentName, QStringLiteral("<p>Сводка за смену</p>").toUtf8());
    QVERIFY(f.view->LoadServerFile(name, false));
    // LoadServerFile() returns before the document is necessarily on screen, because preparing it
    // goes on afterwards. Checks on the shown text must wait for this.
    QVERIFY(f.settled());

    QCOMPARE(f.fileRequests().size(), 1);
    QCOMPARE(f.fileRequests().first().first, sentDir);
    QCOMPARE(f.fileRequests().first().second, sentName);
    QCOMPARE(f.view->m_serverDir, storedDir);
    QCOMPARE(f.view->m_serverFileName, storedName);
    QCOMPARE(f.viewText(), QStringLiteral("Сводка за смену"));
    QVERIFY(loadLines(f).isEmpty());
}

// The messages form three groups: the request could not be sent, no usable reply came back, or a
// reply came without a file record. Each names the full path, not just the file name.
void TestServerDocument::failures_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("message");

    QTest::newRow("request cannot be sent") << Failure::Refused << "Ошибка запроса файла a/b/report.html";
    QTest::newRow("link drops while waiting") << Failure::LinkDrops << "Ошибка чтения файла a/b/report.html";
    QTest::newRow("reply without a block") << Failure::NoBlock << "Ошибка чтения файла a/b/report.html";
    QTest::newRow("status 3") << Failure::StatusNotZero << "Файл a/b/report.html не найден";
    QTest::newRow("packed text invalid") << Failure::BadPackedText << "Файл a/b/report.html не найден";
    QTest::newRow("array without a record") << Failure::NoRecord << "Файл a/b/report.html не найден";
}

// Every case starts with good.html on screen, so the test can prove that a failed load changes
// neither the document nor the remembered name.
void TestServerDocument::failures()
{
    QFETCH(Failure, failure);
    QFETCH(QString, message);

    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Прежний отчёт</p>"), QStringLiteral("good.html")));
    // A QPointer turns null if the document is deleted, so the later comparison does not rely on a
    // dangling address.
    QPointer<QTextDocument> before = f.view->m_document;

    switch (failure) {
    case Failure::Refused:
        f.backend.setFault("report.html", ScriptedBackend::Refuse);
        break;
    case Failure::LinkDrops:
        f.backend.setFault("report.html", ScriptedBackend::DropLink, 20);
        break;
    case Failure::NoBlock:
        f.backend.setFault("report.html", ScriptedBackend::NullBlock);
        break;
    case Failure::StatusNotZero:
        f.backend.setFileStatus("a/b", "report.html", 3);
        break;
    case Failure::BadPackedText:
        // Status 0 gets the reply past the status check, so this failure has to come from
        // unpacking the text.
        f.backend.setFileReply("report.html", [] { return TavMakeReply(0, "not a packed array"); });
        break;
    case Failure::NoRecord:
        f.backend.setFileReply("report.html", [] {
            // The array unpacks and has all four columns but no row, which separates a missing
            // record from a broken array.
            TavTestTable empty({{"dir", MDX_T_TEXT}, {"name", MDX_T_TEXT}, {"size", MDX_T_INT32}, {"data", MDX_T_TEXT}});
            return TavMakeReply(0, empty.pack());
        });
        break;
    }

    QVERIFY(!f.view->LoadServerFile(QStringLiteral("a/b/report.html"), true));
    // A failed load prepares nothing.
    QVERIFY(!f.view.get()->m_preparer->isPending());

    const QList<TavLogLine> lines = loadLines(f);
    // One failure gives exactly one message, at level 2; the warning about invalid UTF-8 is logged
    // at level 1.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().level, 2);
    QCOMPARE(lines.first().text, message);
    // The earlier document and its name stay.
    QCOMPARE(f.viewText(), QStringLiteral("Прежний отчёт"));
    QCOMPARE(f.view->m_document, before.data());
    // good.html has no directory, so this is empty. A load that stored its name before knowing the
    // outcome would leave a/b here.
    QCOMPARE(f.view->m_serverDir, QString());
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("good.html"));
}

// A reply whose packed text is longer than a document may be (plus what
// frames it) is refused as it comes, before the GUI thread unpacks a copy
// of it: even a text that would not unpack at all is refused for its size.
void TestServerDocument::replyAboveDocumentSizeRefusedBeforeUnpacking_data()
{
    QTest::addColumn<bool>("packedArray");
    QTest::newRow("an array with a document above the size") << true;
    QTest::newRow("a packed text above the size that is no array") << false;
}

// Both rows must end in the size message. For the row that is no array, a load that unpacked first
// would report the file as not found instead, as in the BadPackedText case.
void TestServerDocument::replyAboveDocumentSizeRefusedBeforeUnpacking()
{
    QFETCH(bool, packedArray);

    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Прежний отчёт</p>"), QStringLiteral("good.html")));
    // Two MiB above the limit: 32 + 2 = 34 MiB, or 35651584 bytes, so the reply is too large even
    // after allowance for the framing.
    const int bytes = int(kMaxDocumentBytes) + 2 * 1024 * 1024;
    f.backend.setFileReply("big.html", [packedArray, bytes] {
        if (!packedArray)
            return TavMakeReply(0, QByteArray(bytes, 'x'));
        TavTestTable table({{"dir", MDX_T_TEXT}, {"name", MDX_T_TEXT}, {"size", MDX_T_INT32}, {"data", MDX_T_TEXT}});
        table.row({QByteArray(""), QByteArray("big.html"), bytes, QByteArray(bytes, 'x')});
        return TavMakeReply(0, table.pack());
    });
    // Showing good.html may have logged something; after clearing, the whole list can be compared
    // with the one expected line.
    f.app->clearLog();

    QVERIFY(!f.view->LoadServerFile(QStringLiteral("big.html"), true));
    // The refused reply must not have started any preparation.
    QVERIFY(!f.view->m_preparer->isPending());
    // One line: the reply came, and was too large; its size in MiB.
    const QStringList expected{QStringLiteral("Файл big.html не показан: размер %1 МиБ больше предела размера "
                                              "документа 32 МиБ; показан прежний документ")
                                   .arg(packedArray ? QStringLiteral("34,1") : QStringLiteral("34"))};
    QCOMPARE(f.logTexts(QStringLiteral("CTavViewHtml::LoadServerFile")), expected);
    QCOMPARE(f.viewText(), QStringLiteral("Прежний отчёт"));
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("good.html"));
}

// Here the row exists but the data column does not. Unlike an array without a row, this counts as
// a successful load: an empty document replaces the earlier one and the remembered name moves to
// bare.html.
void TestServerDocument::recordWithoutContentShowsEmptyDocument()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Прежний отчёт</p>"), QStringLiteral("good.html")));
    f.backend.setFileReply("bare.html", [] {
        TavTestTable noContent({{"dir", MDX_T_TEXT}, {"name", MDX_T_TEXT}, {"size", MDX_T_INT32}});
        noContent.row({"", "bare.html", 0});
        return TavMakeReply(0, noContent.pack());
    });

    QVERIFY(f.view->LoadServerFile(QStringLiteral("bare.html"), false));
    QVERIFY(f.settled());
    QCOMPARE(f.viewText(), QString());
    QCOMPARE(f.view->m_htmlText, QString());
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("bare.html"));
    QVERIFY(loadLines(f).isEmpty());
}

// A file that is not valid UTF-8 is shown with U+FFFD in place of the bad
// bytes, and each load says so in one line, however many there are; valid
// text (a literal U+FFFD included) says nothing.
void TestServerDocument::invalidUtf8IsShownWithReplacements_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::newRow("Windows-1251 bytes") << QByteArray("<p>ab\xcf\xf0\xe8\xe2\xe5\xf2 cd</p>") << false;
    // The literal is split after \xfe because a hex escape takes in every hex digit that follows,
    // and the c and d of "cd" are hex digits.
    QTest::newRow("stray bytes") << QByteArray("<p>ab\xff\xfe" "cd \xd0</p>") << false;
    // The byte e2 opens a three-byte sequence, but only one more byte follows before the content
    // ends.
    QTest::newRow("sequence cut at the end") << QByteArray("<p>ab cd</p>\xe2\x82") << false;
    // These two bytes would spell '/' (0x2F) in a longer form than needed, which UTF-8 forbids.
    QTest::newRow("overlong slash") << QByteArray("<p>ab\xc0\xaf cd</p>") << false;
    // The three bytes would give U+D800, a surrogate, which is not allowed in UTF-8.
    QTest::newRow("encoded surrogate") << QByteArray("<p>ab\xed\xa0\x80 cd</p>") << false;
    QTest::newRow("Cyrillic") << QStringLiteral("<p>ab Сводка cd</p>").toUtf8() << true;
    QTest::newRow("literal U+FFFD") << QByteArray("<p>ab \xef\xbf\xbd cd</p>") << true;
}

void TestServerDocument::invalidUtf8IsShownWithReplacements()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    DocFixture f;
    f.backend.setFile("reports", "bad.html", content);
    // The same file is loaded twice, with each value of the second argument. The log is not
    // cleared in between, so an invalid file must have one line after the first load and two after
    // the second.
    for (int load = 1; load <= 2; ++load) {
        QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/bad.html"), load == 2));
        QVERIFY(f.settled());
        const QString text = f.viewText();
        QVERIFY2(text.startsWith(QStringLiteral("ab")) && text.contains(QStringLiteral("cd")), qPrintable(text));
        // U+FFFD is expected for invalid content, and also for the valid row that already contains
        // it as ef bf bd. Only the Cyrillic row must show none.
        QCOMPARE(text.contains(QChar(QChar::ReplacementCharacter)), !valid || content.contains("\xef\xbf\xbd"));
        const QList<TavLogLine> lines = loadLines(f);
        QCOMPARE(lines.size(), valid ? 0 : load);
        for (const TavLogLine& l : lines) {
            QCOMPARE(l.level, 1);
            QCOMPARE(l.text, QStringLiteral("Файл reports/bad.html не в кодировке UTF-8: недопустимые байты "
                                            "показаны знаком \uFFFD"));
        }
    }
}

// Follows ownership across two loads: the view is the parent of its current document, the editor
// shows that same object, and the replaced one is deleted.
void TestServerDocument::eachLoadShowsNewDocumentAndReleasesOld()
{
    DocFixture f;
    QVERIFY(f.view->m_document == nullptr);
    QVERIFY(f.show(QStringLiteral("<h1>Первый</h1><p>строка 1</p><p>строка 2</p>"), QStringLiteral("one.html")));
    // This pointer becomes null when the first document is deleted, which is how the test sees the
    // release.
    QPointer<QTextDocument> first = f.view->m_document;
    QVERIFY(first);
    QCOMPARE(first->parent(), f.view.get());
    QCOMPARE(f.edit()->document(), first.data());

    QVERIFY(f.show(QStringLiteral("<p>Второй</p>"), QStringLiteral("two.html")));
    QPointer<QTextDocument> second = f.view->m_document;
    QVERIFY(second);
    QCOMPARE(second->parent(), f.view.get());
    QCOMPARE(f.edit()->document(), second.data());
    // The replaced document is deleted once the event loop has come round.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(f.view->m_document, second.data());
    QCOMPARE(f.viewText(), QStringLiteral("Второй"));
    QCOMPARE(f.view->m_htmlText, QStringLiteral("<p>Второй</p>"));
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("two.html"));
}

// Without file_server, SetParamCommand() returns -1 and the reload can only warn. The warning
// repeats the command text unchanged, quotes and comma included.
void TestServerDocument::reloadWithoutServerParameterWarns()
{
    DocFixture f;
    const QString command = QStringLiteral("other=1,\"note=a,b\"");
    QCOMPARE(f.view->SetParamCommand(command), -1);

    // Has to exist before the trigger, since the warning box opens during that call and needs its
    // answer ready.
    MessageBoxAnswerer boxes({QMessageBox::Ok});
    f.view->m_actReload->trigger();

    QCOMPARE(boxes.seen.size(), 1);
    const auto& box = boxes.seen.first();
    QCOMPARE(box.title, QStringLiteral("Предупреждение"));
    QCOMPARE(box.text, QStringLiteral("В параметрах запуска модуля не указан серверный файл ") + command);
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!box.hasParent);
    // The flag is set even though there was no file to reload and no request was sent.
    QVERIFY(f.view->m_reloadRequested);
    QCOMPARE(f.backend.requestCount(), 0);
}

// The title is the file name without its extension: day.html gives day, while daily has nothing to
// remove and stays as it is.
void TestServerDocument::reloadTakesNameFromParameter_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("storedDir");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("title");

    QTest::newRow("directory and name") << "reports/day.html" << "reports" << "day.html" << "day";
    QTest::newRow("bare name") << "day.html" << "" << "day.html" << "day";
    // Unlike a load, the reload keeps a root directory as "/".
    QTest::newRow("root") << "/day.html" << "/" << "day.html" << "day";
    QTest::newRow("no extension") << "reports/daily" << "reports" << "daily" << "daily";
}

void TestServerDocument::reloadTakesNameFromParameter()
{
    QFETCH(QString, parameter);
    QFETCH(QString, storedDir);
    QFETCH(QString, storedName);
    QFETCH(QString, title);

    DocFixture f;
    // Filling m_params directly avoids SetParamCommand(), which would also load the file and spoil
    // the check for zero requests.
    f.view->m_params.setParams(QStringLiteral("file_server=") + parameter, QChar(','));
    // No answers are supplied because no box is expected; it is here to record one if it appears.
    MessageBoxAnswerer boxes;
    f.view->OnReloadServerFileClick(false);

    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(f.view->m_serverDir, storedDir);
    QCOMPARE(f.view->m_serverFileName, storedName);
    QCOMPARE(f.view->m_title, title);
    QVERIFY(f.view->m_reloadRequested);
    QCOMPARE(f.fileRequests().size(), 0);   // the reload itself fetches nothing
}

// Covers the full cycle: load version 1, turn auto-update off, upload the local copy by reload,
// then let the server's announcement bring in version 2.
void TestServerDocument::reloadUploadsLaunchFileThenUpdateShowsIt()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString oldCwd = QDir::currentPath();
    // The launch parameter is a relative path, so the local copy is found from the working
    // directory. The old directory is restored at the end for the tests that follow.
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(QDir().mkdir(QStringLiteral("reports")));
    const QByteArray local = QStringLiteral("<p>Локальная копия</p>").toUtf8();
    QVERIFY(writeFile(QStringLiteral("reports/day.html"), local));

    DocFixture f;
    f.serve("reports", "day.html", QStringLiteral("<p>Версия 1</p>"));
    QCOMPARE(f.view->SetParamCommand(QStringLiteral("file_server=reports/day.html")), 1);
    QVERIFY(f.settled());
    QVERIFY(f.view->m_actAutoUpdate->isChecked());
    QVERIFY(!f.view->m_actReload->isEnabled());
    // After the launch, auto-update is checked and the reload action disabled, so the subscription
    // is switched off before the reload is triggered.
    f.view->SetSubscriptionButton(false);
    // Drops the requests made by the first load, so that those counted below come from the reload.
    f.backend.clearRequests();

    f.view->m_actReload->trigger();
    QVERIFY(f.settled());
    QVERIFY(f.view->m_reloadRequested);
    const auto puts = f.backend.requests("reports/day.html");
    QCOMPARE(puts.size(), 1);
    QCOMPARE(puts.first().kind, TavRequest::Put);
    // The upload sends the whole path as the name and leaves the directory empty, whereas a load
    // splits reports/day.html into its two parts.
    QCOMPARE(puts.first().dir, QByteArray(""));
    QCOMPARE(puts.first().body, local);
    QCOMPARE(f.view->m_title, QStringLiteral("day"));
    QCOMPARE(f.fileRequests().size(), 0);
    // The reload only uploads; the old version stays on screen until the server announces the
    // file.
    QCOMPARE(f.viewText(), QStringLiteral("Версия 1"));

    // The server recalculates and announces the file; auto-update is off.
    f.serve("reports", "day.html", QStringLiteral("<p>Версия 2</p>"));
    // The announcement carries the directory, in parentheses, and the name separately, matching
    // what the view remembered. The test still owns the message after MessageData() and frees it.
    MDXCliParam* msg = docEvent(621, "DIR=(reports),FNAME=day.html");
    QCOMPARE(f.view->MessageData(msg), 1);
    MDXPrmFree(msg);
    QVERIFY(f.settled());
    // Version 2 arrived although auto-update stayed off, so the announcement was acted on after
    // the explicit reload request.
    QVERIFY(!f.view->m_actAutoUpdate->isChecked());
    QCOMPARE(f.viewText(), QStringLiteral("Версия 2"));

    QVERIFY(QDir::setCurrent(oldCwd));
}

// The temporary directory is empty, so there is nothing to upload. The reload then stays silent,
// with no box, request or log line, but still sets the title and the reload flag.
void TestServerDocument::reloadWithoutLocalFileSendsNothing()
{
    QTemporaryDir dir;
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));

    DocFixture f;
    // The result 1 means that the parameter was accepted, not that the file was loaded.
    QCOMPARE(f.view->SetParamCommand(QStringLiteral("file_server=reports/day.html")), 1);   // not on the server
    f.view->SetSubscriptionButton(false);
    f.backend.clearRequests();
    // The failed first load logs a message, which would otherwise break the check for an empty
    // log.
    f.app->clearLog();

    MessageBoxAnswerer boxes;
    f.view->m_actReload->trigger();
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(f.backend.requestCount(), 0);
    QVERIFY(f.log().isEmpty());
    QCOMPARE(f.view->m_title, QStringLiteral("day"));
    QVERIFY(f.view->m_reloadRequested);

    QVERIFY(QDir::setCurrent(oldCwd));
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestServerDocument)
#include "tst_serverdocument.moc"
