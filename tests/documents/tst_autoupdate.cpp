// Automatic update: which event messages reload the shown server file, and
// what the toggle changes.
#include "CTavUpdateGate.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"
#include "TavTestTable.h"

#include <CTavCliAbo.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextCodec>
#include <QtTest>

#include <atomic>

namespace {

QByteArray cp1251(const QString& text)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

// Delivers one message as the host does and frees it.
int deliver(DocFixture& f, MDXCliParam* msg)
{
    // The message is freed before deliver() returns, so a load that the view puts off has to work
    // from what the view stored, not from the message.
    const int result = f.view->MessageData(msg);
    MDXPrmFree(msg);
    return result;
}

} // namespace

// Each test builds its own DocFixture, so no server content, toggle state or pending load carries
// over from one row to the next. Qt Test calls the function with the _data suffix first and then
// runs its partner once per row.
class TestAutoUpdate : public QObject {
    Q_OBJECT
private slots:
    void matching_data();
    void matching();
    void ignoredMessages_data();
    void ignoredMessages();
    void offWithoutReloadIgnoresMatchingMessage();
    void toggleEffects_data();
    void toggleEffects();
    void toggleRestoresNameAfterModuleStart();
    void actionPassesItsState();
    void serverEventReplacesViewWithoutInteraction();
    void floodCollapses_data();
    void floodCollapses();
    void steadyFloodIsPaced();
};

void TestAutoUpdate::matching_data()
{
    QTest::addColumn<QString>("shown");       // the server file loaded first
    QTest::addColumn<QByteArray>("message");  // event text, session codec
    QTest::addColumn<bool>("reloads");
    QTest::addColumn<QByteArray>("sentDir");  // of the reload

    // This row and the next three show that each parenthesis is dropped on its own: "(reports)",
    // "reports", "reports)" and "(reports" all match the shown directory, and the reload asks for
    // plain "reports".
    QTest::newRow("directory in parentheses") << "reports/day.html" << QByteArray("DIR=(reports),FNAME=day.html") << true
                                              << QByteArray("reports");
    QTest::newRow("directory without parentheses") << "reports/day.html" << QByteArray("DIR=reports,FNAME=day.html")
                                                   << true << QByteArray("reports");
    QTest::newRow("only a closing parenthesis") << "reports/day.html" << QByteArray("DIR=reports),FNAME=day.html") << true
                                                << QByteArray("reports");
    QTest::newRow("only an opening parenthesis") << "reports/day.html" << QByteArray("DIR=(reports,FNAME=day.html")
                                                 << true << QByteArray("reports");
    // The comparison ignores case, but the reload uses the stored spelling: a message with REPORTS
    // still leads to a request for "reports".
    QTest::newRow("directory case ignored") << "reports/day.html" << QByteArray("DIR=(REPORTS),FNAME=day.html") << true
                                            << QByteArray("reports");
    QTest::newRow("file name case ignored") << "reports/day.html" << QByteArray("DIR=(reports),FNAME=Day.HTML") << true
                                            << QByteArray("reports");
    // The shown name has no directory, so it was served and loaded under an empty one, while the
    // reload is expected under "/". Version 2 is therefore put under "/" by the test.
    QTest::newRow("(null) is the empty directory, reloaded under /")
        << "day.html" << QByteArray("DIR=(null),FNAME=day.html") << true << QByteArray("/");
    QTest::newRow("(NULL) in capitals") << "day.html" << QByteArray("DIR=(NULL),FNAME=day.html") << true << QByteArray("/");
    QTest::newRow("no DIR key is the empty directory") << "day.html" << QByteArray("FNAME=day.html") << true
                                                       << QByteArray("/");
    QTest::newRow("keys in any case, blanks around items") << "reports/day.html"
                                                           << QByteArray(" dir = (reports) , fname = day.html ") << true
                                                           << QByteArray("reports");
    // Message and expected directory are both encoded in Windows-1251, since the backend records
    // the request with encoded names.
    QTest::newRow("Cyrillic names in the codec") << QStringLiteral("Отчёты/сводка.html")
                                                 << cp1251(QStringLiteral("DIR=(Отчёты),FNAME=сводка.html")) << true
                                                 << cp1251(QStringLiteral("Отчёты"));
    // The text "()" stays as it is, and a directory of that name differs from the empty one of the
    // shown file, so nothing is fetched.
    QTest::newRow("'()' is too short to lose its parentheses")
        << "day.html" << QByteArray("DIR=(),FNAME=day.html") << false << QByteArray();
    QTest::newRow("other file") << "reports/day.html" << QByteArray("DIR=(reports),FNAME=night.html") << false
                                << QByteArray();
    QTest::newRow("other directory") << "reports/day.html" << QByteArray("DIR=(archive),FNAME=day.html") << false
                                     << QByteArray();
    // Quotes keep the blank that would be trimmed from an unquoted item, so " day.html" is a
    // different name from "day.html".
    QTest::newRow("file name with a blank prefix") << "reports/day.html" << QByteArray("DIR=(reports),FNAME=\" day.html\"")
                                                   << false << QByteArray();
    // The directory alone is not enough: without a file name the message does not match, even
    // though "reports" is the shown directory.
    QTest::newRow("no FNAME") << "reports/day.html" << QByteArray("DIR=(reports)") << false << QByteArray();
    // These are the names of the Cyrillic row above, but as UTF-8 with two bytes per letter. Read
    // in the session codec they do not give the shown names, so no reload follows.
    QTest::newRow("not valid in the codec") << QStringLiteral("Отчёты/сводка.html")
                                            << QStringLiteral("DIR=(Отчёты),FNAME=сводка.html").toUtf8() << false
                                            << QByteArray();
}

// Loads version 1, puts version 2 on the server and delivers one message. The view's text then
// tells whether a reload took place, and the recorded requests tell what it asked for.
void TestAutoUpdate::matching()
{
    QFETCH(QString, shown);
    QFETCH(QByteArray, message);
    QFETCH(bool, reloads);
    QFETCH(QByteArray, sentDir);

    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Версия 1</p>"), shown));
    f.view->SetSubscriptionButton(true);
    // The name is taken from the view, without its directory, because a reload has to request
    // exactly this name whatever case the message used.
    const QString name = f.view->m_serverFileName;
    const QByteArray encodedName = QTextCodec::codecForName("Windows-1251")->fromUnicode(name);
    // In rows that must not reload sentDir is empty, so version 2 lands under the empty directory
    // and the checks below rely on no request going out.
    f.backend.setFile(sentDir, encodedName, QStringLiteral("<p>Версия 2</p>").toUtf8());
    // The first load has left its own request in the record; without clearing it the counts below
    // would be one too high.
    f.backend.clearRequests();

    // The return value is 1 in the matching and the non-matching rows alike, so it says nothing
    // about whether a reload was started.
    QCOMPARE(deliver(f, docEvent(621, message)), 1);
    // The reload's text is prepared in the background, so the view may still show version 1 when
    // MessageData returns.
    QVERIFY(f.settled());

    if (reloads) {
        QCOMPARE(f.fileRequests().size(), 1);
        QCOMPARE(f.fileRequests().first().first, sentDir);
        QCOMPARE(f.fileRequests().first().second, encodedName);
        QCOMPARE(f.viewText(), QStringLiteral("Версия 2"));
    } else {
        QCOMPARE(f.backend.requestCount(), 0);
        QCOMPARE(f.viewText(), QStringLiteral("Версия 1"));
    }
}

void TestAutoUpdate::ignoredMessages_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("layout");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("localShown");    // a local document: no server name stored

    // Directory and file match here, so the event number is the one reason to ignore the message.
    // The view subscribes to 622 as well as 621, but 622 must not reload.
    QTest::newRow("event 622") << 622 << 10 << QByteArray("DIR=(reports),FNAME=day.html") << false;
    QTest::newRow("another event") << 100 << 10 << QByteArray("DIR=(reports),FNAME=day.html") << false;
    // Event and text would match; just the layout differs, for which docEvent() builds the message
    // field by field.
    QTest::newRow("another layout") << 621 << 11 << QByteArray("DIR=(reports),FNAME=day.html") << false;
    QTest::newRow("empty text") << 621 << 10 << QByteArray() << false;
    // With no server file stored, an empty directory and an empty name would compare equal to the
    // stored ones. This row and the next make sure that such a match of nothing with nothing does
    // not start a load.
    QTest::newRow("nothing named while a local document is shown") << 621 << 10 << QByteArray("DIR=(null)") << true;
    QTest::newRow("empty FNAME while a local document is shown") << 621 << 10 << QByteArray("DIR=,FNAME=") << true;
    QTest::newRow("garbage") << 621 << 10 << QByteArray("\"\"\",,,==(") << false;
}

void TestAutoUpdate::ignoredMessages()
{
    QFETCH(int, event);
    QFETCH(int, layout);
    QFETCH(QByteArray, message);
    QFETCH(bool, localShown);

    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Версия 1</p>"), QStringLiteral("reports/day.html")));
    // Clearing both stored names by hand gives the state of a local document without opening one,
    // so the view keeps showing version 1 for the comparison below.
    if (localShown) {
        f.view->m_serverDir.clear();
        f.view->m_serverFileName.clear();
    }
    f.view->SetSubscriptionButton(true);
    f.backend.clearRequests();

    QCOMPARE(deliver(f, docEvent(event, message, layout)), 1);
    QVERIFY(f.settled());
    QCOMPARE(f.backend.requestCount(), 0);
    QCOMPARE(f.viewText(), QStringLiteral("Версия 1"));
    // A null message is accepted as well and gets the same answer as an ignored one.
    QCOMPARE(f.view->MessageData(nullptr), 1);
}

void TestAutoUpdate::offWithoutReloadIgnoresMatchingMessage()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Версия 1</p>"), QStringLiteral("reports/day.html")));
    f.view->SetSubscriptionButton(false);
    // Makes sure that no requested reload is pending, so that the switched-off toggle alone
    // decides what happens to the message.
    QVERIFY(!f.view->m_reloadRequested);
    f.backend.clearRequests();

    QCOMPARE(deliver(f, docEvent(621, "DIR=(reports),FNAME=day.html")), 1);
    // No wait is needed before counting, because an accepted message sends its request inside
    // MessageData, as floodCollapses() checks.
    QCOMPARE(f.backend.requestCount(), 0);
}

void TestAutoUpdate::toggleEffects_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("reloadEnabled");
    QTest::addColumn<QString>("findText");

    QTest::newRow("on: reload off, find text cleared") << true << false << QString();
    QTest::newRow("off: reload on, find text kept") << false << true << QStringLiteral("насос");
}

void TestAutoUpdate::toggleEffects()
{
    QFETCH(bool, on);
    QFETCH(bool, reloadEnabled);
    QFETCH(QString, findText);

    DocFixture f;
    // Starting from the opposite state makes the second call a real change. The find text must be
    // set between the two calls: in the "off" row this first call switches updates on, which would
    // clear a text entered earlier.
    f.view->SetSubscriptionButton(!on);
    f.view->m_findEdit->setText(QStringLiteral("насос"));
    f.view->SetSubscriptionButton(on);
    QCOMPARE(f.view->m_actAutoUpdate->isChecked(), on);
    QCOMPARE(f.view->m_actReload->isEnabled(), reloadEnabled);
    QCOMPARE(f.view->m_findEdit->text(), findText);
}

void TestAutoUpdate::toggleRestoresNameAfterModuleStart()
{
    DocFixture f;
    f.serve("reports", "day.html", QStringLiteral("<p>Смена</p>"));
    QCOMPARE(f.view->SetParamCommand(QStringLiteral("file_server=reports/day.html")), 1);
    // The title is the file name without directory and suffix: "reports/day.html" gives "day".
    QCOMPARE(f.view->m_title, QStringLiteral("day"));
    QCOMPARE(f.view->ModuleStart(), 1);
    // Starting the module puts the generic title in place of the file's, which is the state the
    // toggle has to repair.
    QCOMPARE(f.view->m_title, QStringLiteral("Модуль просмотра документа Html"));

    // Switching off first makes the next call a change from off to on, whatever state ModuleStart
    // left behind.
    f.view->SetSubscriptionButton(false);
    f.view->SetSubscriptionButton(true);
    QCOMPARE(f.view->m_title, QStringLiteral("day"));
    QCOMPARE(f.view->windowTitle(), QStringLiteral("day - Просмотр документа Html"));

    // A title that is not the generic one stays.
    f.view->m_title = QStringLiteral("свой");
    // The same off and on as above, now with a title of its own, which must not be replaced by
    // "day".
    f.view->SetSubscriptionButton(false);
    f.view->SetSubscriptionButton(true);
    QCOMPARE(f.view->m_title, QStringLiteral("свой"));
}

void TestAutoUpdate::actionPassesItsState()
{
    DocFixture f;
    QVERIFY(!f.view->m_actAutoUpdate->isChecked());
    // trigger() flips a checkable action and emits its signal, so this goes the way of a user's
    // click instead of calling SetSubscriptionButton directly. The reload action has to be enabled
    // exactly when the toggle is off.
    f.view->m_actAutoUpdate->trigger();
    QVERIFY(f.view->m_actAutoUpdate->isChecked());
    QVERIFY(!f.view->m_actReload->isEnabled());
    f.view->m_actAutoUpdate->trigger();
    QVERIFY(!f.view->m_actAutoUpdate->isChecked());
    QVERIFY(f.view->m_actReload->isEnabled());
}

void TestAutoUpdate::serverEventReplacesViewWithoutInteraction()
{
    DocFixture f;
    f.serve("reports", "day.html", QStringLiteral("<p>Версия 1</p>"));
    QCOMPARE(f.view->SetParamCommand(QStringLiteral("file_server=reports/day.html")), 1);
    QCOMPARE(f.view->ModuleStart(), 1);
    // Both subscriptions are checked before any event is raised, so that a missing one shows up
    // here and not as a timeout at the end.
    QVERIFY(f.view->m_abo->isSubscribed(621));
    QVERIFY(f.view->m_abo->isSubscribed(622));

    // The new content must be on the server before the events are raised, or the reload could
    // fetch version 1 again.
    f.serve("reports", "day.html", QStringLiteral("<p>Версия 2</p>"));
    QVERIFY(f.backend.raiseEvent(622, "DIR=(reports),FNAME=day.html"));
    QVERIFY(f.backend.raiseEvent(621, "DIR=(reports),FNAME=day.html"));
    // Nothing is delivered by hand here, so the comparison is repeated while the event loop runs,
    // until the event has come in and the reloaded text is shown.
    QTRY_COMPARE(f.viewText(), QStringLiteral("Версия 2"));
}

namespace {

// What happens between the first load and the further one, or how the events reach the view. It is
// passed as a test column, which needs the metatype declared below, outside the unnamed namespace.
enum class Between { Nothing, HostQueue, LocalOpened, AutoUpdateOff, NestedInLoad };

// A file reply whose content counts the requests: "Версия n" for the n-th;
// with failFirst the first is answered "not found".
MDXCliParam* countedReply(std::atomic<int>* requests, bool failFirst = false)
{
    // The version is the number of the request, so the text in the view tells which fetch it came
    // from. The counter is atomic, so a reply may be built on another thread than the one
    // comparing the count.
    const int n = ++*requests;
    // The failed request is counted too, so the next one already carries version 2.
    if (failFirst && n == 1)
        return TavMakeReply(3);
    TavTestTable t({{"dir", MDX_T_TEXT}, {"name", MDX_T_TEXT}, {"size", MDX_T_INT32}, {"data", MDX_T_TEXT}});
    t.row({QByteArray("reports"), QByteArray("day.html"), 0, QStringLiteral("<p>Версия %1</p>").arg(n).toUtf8()});
    return TavMakeReply(0, t.pack());
}

} // namespace

Q_DECLARE_METATYPE(Between)

// 1,000 events for the shown file before the event loop comes round: the
// first loads at once, the rest collapse into one further load (no sooner
// than the gate's interval after the first), which
// fetches the newest content, or is dropped when the file is no longer
// the one shown or updates were switched off meanwhile.
void TestAutoUpdate::floodCollapses_data()
{
    QTest::addColumn<Between>("between");
    QTest::addColumn<int>("loads");
    QTest::addColumn<QString>("shown");

    QTest::newRow("burst: one load at once, one after") << Between::Nothing << 2 << QStringLiteral("Версия 2");
    QTest::newRow("burst queued by the host, other files mixed in") << Between::HostQueue << 2
                                                                     << QStringLiteral("Версия 2");
    // This row and the next expect a single load: the further one is pending when the document or
    // the toggle changes, and it must be dropped rather than replace what is shown.
    QTest::newRow("local document opened before the further load") << Between::LocalOpened << 1
                                                                    << QStringLiteral("Локальный");
    QTest::newRow("auto-update switched off before the further load") << Between::AutoUpdateOff << 1
                                                                      << QStringLiteral("Версия 1");
    QTest::newRow("event while a load runs: one load after it") << Between::NestedInLoad << 2
                                                                << QStringLiteral("Версия 2");
}

void TestAutoUpdate::floodCollapses()
{
    QFETCH(Between, between);
    QFETCH(int, loads);
    QFETCH(QString, shown);

    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Версия 0</p>"), QStringLiteral("reports/day.html")));
    f.view->SetSubscriptionButton(true);
    std::atomic<int> requests{0};
    // Set after the first show(), so version 0 is not counted and the first load caused by an
    // event brings version 1.
    f.backend.setFileReply("day.html", [&requests] { return countedReply(&requests); });
    const QByteArray text = "DIR=(reports),FNAME=day.html";

    if (between == Between::HostQueue) {
        const int events[] = {621, 622};
        // Posted events reach the view through its subscription, which has to be made here because
        // ModuleStart is not called in this test.
        f.view->m_abo->SubEvent(events, 2);
        for (int i = 0; i < 1000; ++i) {
            f.app->postEvent(docEvent(621, text));
            // Every second message names one of seven other files, other0.html to other6.html (i =
            // 8 gives other1.html). These must neither cause a fetch nor disturb the collapsing of
            // the matching ones.
            f.app->postEvent(docEvent(621, "DIR=(reports),FNAME=other" + QByteArray::number(i % 7) + ".html"));
        }
    } else if (between == Between::NestedInLoad) {
        // The load's own wait may turn the event loop in a real host: an
        // event delivered from inside the load must not start another.
        // What runs on this thread inside a load is its log line, so the
        // first load is answered "not found" and the event is delivered
        // from its log line; the load after it then fetches "Версия 2".
        f.backend.setFileReply("day.html", [&requests] { return countedReply(&requests, true); });
        bool once = true;
        QMetaObject::Connection c = connect(f.app.get(), &CTavCliApp::logged, this, [&] {
            if (once) {
                // Cleared before delivering, because the nested message may itself write a log
                // line and would otherwise deliver again without end.
                once = false;
                QCOMPARE(deliver(f, docEvent(621, text)), 1);
            }
        });
        QCOMPARE(deliver(f, docEvent(621, text)), 1);
        // The lambda refers to the local variable "once" and must not be called after this block
        // is left.
        disconnect(c);
        // Proves that the log line came and the nested event was really delivered; the count of 1
        // then shows that it did not start a second load inside the first.
        QVERIFY(!once);
        QCOMPARE(requests.load(), 1);
    } else {
        QCOMPARE(deliver(f, docEvent(621, text)), 1);
        // Fetched at once, inside MessageData; shown once prepared.
        QCOMPARE(requests.load(), 1);
        QCOMPARE(f.view->m_htmlText, QStringLiteral("<p>Версия 1</p>"));
        for (int i = 0; i < 999; ++i)
            QCOMPARE(deliver(f, docEvent(621, text)), 1);
        // With the first event this makes 1,000, and the count is still 1: the other 999 have been
        // noted but not yet fetched.
        QCOMPARE(requests.load(), 1);
    }

    // Declared outside the branch so that the local file stays on disk until the waits below are
    // over; the directory is deleted with this object.
    QTemporaryDir dir;
    if (between == Between::LocalOpened) {
        const QString path = dir.filePath(QStringLiteral("local.html"));
        QVERIFY(writeFile(path, QStringLiteral("<p>Локальный</p>").toUtf8()));
        f.view->slot_fileDialogSelected(path);
    } else if (between == Between::AutoUpdateOff) {
        f.view->SetSubscriptionButton(false);
    }

    // The further load comes once the interval since the first is over.
    QTRY_COMPARE(requests.load(), loads);
    QVERIFY(f.settled());
    QTest::qWait(2 * CTavUpdateGate::kMinIntervalMs);
    QCOMPARE(requests.load(), loads);   // nothing more was fetched
    QCOMPARE(f.viewText(), shown);

    // Quiet again: the next event loads at once.
    if (between != Between::LocalOpened && between != Between::AutoUpdateOff) {
        // Two quiet intervals have passed, so this event need not wait: after 2 loads it makes the
        // third request before MessageData returns, and the view ends on "Версия 3".
        QCOMPARE(deliver(f, docEvent(621, text)), 1);
        QCOMPARE(requests.load(), loads + 1);
        QVERIFY(f.settled());
        QCOMPARE(f.viewText(), QStringLiteral("Версия %1").arg(loads + 1));
    }
}

// Events for the shown file every millisecond for a second and a half:
// never more than one fetch per interval of the gate (plus the first), and
// the newest version shown in the end.
void TestAutoUpdate::steadyFloodIsPaced()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Версия 0</p>"), QStringLiteral("reports/day.html")));
    f.view->SetSubscriptionButton(true);
    std::atomic<int> requests{0};
    f.backend.setFileReply("day.html", [&requests] { return countedReply(&requests); });
    const QByteArray text = "DIR=(reports),FNAME=day.html";

    QElapsedTimer clock;
    clock.start();
    QTimer flood;
    // The timer runs on this thread, so events come in between the view's own work, unlike the
    // burst in floodCollapses(), which leaves the event loop no turn.
    connect(&flood, &QTimer::timeout, this, [&] { deliver(f, docEvent(621, text)); });
    flood.start(1);
    QTest::qWait(1500);
    flood.stop();
    // The real duration is measured because qWait can overrun its 1,500 ms, and a longer flood
    // allows more fetches.
    const qint64 spell = clock.elapsed();
    QVERIFY(f.settled());
    // The last events may have left a load pending. Two intervals give it time to start, and the
    // second settled() waits until its text is shown.
    QTest::qWait(2 * CTavUpdateGate::kMinIntervalMs);
    QVERIFY(f.settled());

    // One is added for the immediate first load and one for the load still pending when the flood
    // stops. If the interval were 400 ms, a spell of 1,510 ms would give 3 + 2 = 5: loads at about
    // 0, 400, 800 and 1,200 ms and one afterwards.
    const int bound = int(spell / CTavUpdateGate::kMinIntervalMs) + 2;
    // The lower limit matters too: a gate that kept putting the load off while events arrive would
    // pass the upper limit alone.
    QVERIFY2(requests.load() >= 2 && requests.load() <= bound,
             qPrintable(QStringLiteral("%1 fetches in %2 ms").arg(requests.load()).arg(spell)));
    // The number of requests is also the newest version, so this fails if the last fetch was not
    // shown or an older text replaced it.
    QCOMPARE(f.viewText(), QStringLiteral("Версия %1").arg(requests.load()));
}

QTEST_MAIN(TestAutoUpdate)
#include "tst_autoupdate.moc"
