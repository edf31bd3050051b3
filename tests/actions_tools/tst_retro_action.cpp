/*
 * Covers what the viewer offers for looking at past data. OnShowRetroAction asks the application
 * to run a fixed command, showHistoryDialog opens or closes a single interval dialog kept in
 * m_timeIntervalDialog, subtractTime works out a moment some hours back, and
 * OnNoSelectTimeButtonClick puts the stored HTML into the document again. The tests set the view's
 * members directly and then call the method. Those that depend on visibility or the keyboard take
 * a shown window from makeHost, the others a plain ViewHost.
 */
#include "TimeIntervalDialog.h"
#include "ViewHost.h"

#include <QDateEdit>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimeEdit>
#include <QtTest>

namespace {

// Compared byte for byte with what the signal carries, the inner quotes included.
const QByteArray kRetroCommand("TavCpp.modCpp;cpp_mod=TavViewHtml.view,\"file=F:/Rolvi/html test/meas2.html\"");

std::unique_ptr<ViewHost> makeHost()
{
    auto host = std::make_unique<ViewHost>();
    host->view->show();
    // Null means the window did not appear; the tests check for it before they use the host.
    if (!QTest::qWaitForWindowExposed(host->view.get()))
        return nullptr;
    return host;
}

// Reads the editors instead of startDateTime(), so the check is on what the operator sees. The
// widgets are found by object name, and the result is in local time.
QDateTime editorsStart(TimeIntervalDialog* d)
{
    return QDateTime(d->findChild<QDateEdit*>(QStringLiteral("dateStartEdit"))->date(),
                     d->findChild<QTimeEdit*>(QStringLiteral("timeStartEdit"))->time());
}

QDateTime editorsEnd(TimeIntervalDialog* d)
{
    return QDateTime(d->findChild<QDateEdit*>(QStringLiteral("dateEndEdit"))->date(),
                     d->findChild<QTimeEdit*>(QStringLiteral("timeEndEdit"))->time());
}

} // namespace

class TestRetrospective : public QObject {
    Q_OBJECT
private slots:
    void runRequest_data();
    void runRequest();
    void subtractTime_data();
    void subtractTime();
    void historyDialogToggles();
    void historyDialogKeepsAnEarlierPeriod();
    void noSelectTimeShowsStoredHtml_data();
    void noSelectTimeShowsStoredHtml();
};

// The link differs between the rows but the expected command does not: the clicked key does not go
// into it. Holding Ctrl changes the first signal argument from 0 to 1.
void TestRetrospective::runRequest_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("ctrl");
    QTest::newRow("measurement") << QStringLiteral("keylink=M1") << false;
    QTest::newRow("measurement, Ctrl held") << QStringLiteral("keylink=M1") << true;
    QTest::newRow("another key, a comma in it") << QStringLiteral("keylink=E1,x") << false;
    QTest::newRow("no key link") << QString() << false;
}

void TestRetrospective::runRequest()
{
    QFETCH(QString, link);
    QFETCH(bool, ctrl);
    auto host = makeHost();
    QVERIFY(host);
    host->view->m_clickedLink = link;
    QSignalSpy spy(&host->app, &CTavCliApp::runRequested);

    // The modifier state is the application's, as a real key press leaves it.
    if (ctrl)
        QTest::keyPress(host->view.get(), Qt::Key_Control, Qt::ControlModifier);
    // Confirms the starting point both ways: a Ctrl key still held from an earlier row would spoil
    // the rows without it.
    QCOMPARE(QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier), ctrl);
    host->view->OnShowRetroAction();
    // Released ahead of the comparisons, because a failing one leaves the test and the next row
    // would start with Ctrl down.
    if (ctrl)
        QTest::keyRelease(host->view.get(), Qt::Key_Control, Qt::NoModifier);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), ctrl ? 1 : 0);
    QCOMPARE(spy.at(0).at(1).toByteArray(), QByteArray("RUN_MOD"));
    QCOMPARE(spy.at(0).at(2).toByteArray(), kRetroCommand);
    // The server plays no part in it.
    QCOMPARE(host->backend.requestCount(), 0);
}

void TestRetrospective::subtractTime_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("hours");
    QTest::addColumn<QDateTime>("expected");
    // 01:30:15.500 less 2 hours is 23:30:15 on the day before. The half second is cut off, not
    // rounded up.
    QTest::newRow("back over midnight, milliseconds dropped")
        << QDate(2024, 3, 14) << QTime(1, 30, 15, 500) << 2 << QDateTime(QDate(2024, 3, 13), QTime(23, 30, 15));
    // 00:10 less 2 hours is 22:10 on the day before, which in 2024 is the 29th of February; the
    // row for 2023 must land on the 28th.
    QTest::newRow("first of March of a leap year")
        << QDate(2024, 3, 1) << QTime(0, 10) << 2 << QDateTime(QDate(2024, 2, 29), QTime(22, 10));
    QTest::newRow("first of January") << QDate(2024, 1, 1) << QTime(1, 0) << 2
                                      << QDateTime(QDate(2023, 12, 31), QTime(23, 0));
    // The boundary case: 2 - 2 = 0 is still the same day, and the date goes back only when the
    // result falls below midnight.
    QTest::newRow("exactly midnight, same day")
        << QDate(2024, 3, 14) << QTime(2, 0) << 2 << QDateTime(QDate(2024, 3, 14), QTime(0, 0));
    QTest::newRow("first of March of a common year")
        << QDate(2023, 3, 1) << QTime(1, 5, 7) << 2 << QDateTime(QDate(2023, 2, 28), QTime(23, 5, 7));
    // The milliseconds go even when no hours are subtracted.
    QTest::newRow("nothing taken off") << QDate(2024, 3, 14) << QTime(5, 6, 7, 8) << 0
                                       << QDateTime(QDate(2024, 3, 14), QTime(5, 6, 7));
    // Hour 0 less 24 is exactly one day, so the date goes back by one and the time stays at 00:00.
    QTest::newRow("a whole day") << QDate(2024, 3, 1) << QTime(0, 0) << 24
                                 << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
}

void TestRetrospective::subtractTime()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(int, hours);
    QFETCH(QDateTime, expected);
    ViewHost host;
    const QDateTime got = host.view->subtractTime(date, time, hours);
    QCOMPARE(got, expected);
    QCOMPARE(got.time().msec(), 0);
    // Checked apart from the value, since QDateTime compares points in time and would accept an
    // equal moment given in another time specification.
    QCOMPARE(got.timeSpec(), Qt::LocalTime);
}

void TestRetrospective::historyDialogToggles()
{
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    QVERIFY(!view->m_timeIntervalDialog);

    // First call: the dialog is made, preset to the last two hours and shown.
    const QDateTime before = QDateTime::currentDateTime();
    view->showHistoryDialog();
    const QDateTime after = QDateTime::currentDateTime();
    TimeIntervalDialog* dialog = view->m_timeIntervalDialog;
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), view);
    QCOMPARE(dialog->m_tag, -1);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isDateSet());
    const QDateTime end = editorsEnd(dialog);
    const QDateTime start = editorsStart(dialog);
    // The preset end may have lost its milliseconds, so the lower bound is cut to the full second.
    // If the call began at 12:00:05.700, an end of 12:00:05.000 is right although it lies before
    // the call.
    QVERIFY(end >= before.addMSecs(-before.time().msec()) && end <= after);
    QCOMPARE(start.secsTo(end), qint64(2 * 3600));

    // Second call: closed, not destroyed.
    view->showHistoryDialog();
    // The same object must survive, because the third call relies on the values still in its
    // editors.
    QCOMPARE(view->m_timeIntervalDialog, dialog);
    QVERIFY(dialog->isHidden());

    // Third call: shown again with what the editors held, not preset anew.
    const QDateTime chosenStart(QDate(2024, 3, 14), QTime(8, 15, 30));
    // A date well in the past, so that a new preset to the last two hours could not pass for it.
    const QDateTime chosenEnd(QDate(2024, 3, 14), QTime(10, 15, 30));
    dialog->findChild<QDateEdit*>(QStringLiteral("dateStartEdit"))->setDate(chosenStart.date());
    dialog->findChild<QTimeEdit*>(QStringLiteral("timeStartEdit"))->setTime(chosenStart.time());
    dialog->findChild<QDateEdit*>(QStringLiteral("dateEndEdit"))->setDate(chosenEnd.date());
    dialog->findChild<QTimeEdit*>(QStringLiteral("timeEndEdit"))->setTime(chosenEnd.time());
    view->showHistoryDialog();
    QVERIFY(dialog->isVisible());
    QCOMPARE(editorsStart(dialog), chosenStart);
    QCOMPARE(editorsEnd(dialog), chosenEnd);
    QCOMPARE(view->findChildren<TimeIntervalDialog*>().size(), 1);

    // Closed by the operator, the next call shows it again.
    dialog->close();
    // The operator's close bypasses the view, so the toggle has to go by whether the dialog is
    // visible and not by how often it was called.
    view->showHistoryDialog();
    QVERIFY(dialog->isVisible());
}

void TestRetrospective::historyDialogKeepsAnEarlierPeriod()
{
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    const QDateTime start(QDate(2023, 12, 31), QTime(22, 0));
    const QDateTime end(QDate(2024, 1, 1), QTime(0, 0));
    // Put in place before the first call, with the view as parent and the period already set. The
    // view must then show the dialog without its preset of the last two hours.
    view->m_timeIntervalDialog = new TimeIntervalDialog(view, -1);
    view->m_timeIntervalDialog->setDateTime(start, end);

    view->showHistoryDialog();
    QVERIFY(view->m_timeIntervalDialog->isVisible());
    QCOMPARE(view->m_timeIntervalDialog->startDateTime(), start);
    QCOMPARE(view->m_timeIntervalDialog->endDateTime(), end);
}

void TestRetrospective::noSelectTimeShowsStoredHtml_data()
{
    QTest::addColumn<bool>("withDocument");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("stored text shown again") << true << QStringLiteral("<p>Отчёт</p>") << QStringLiteral("Отчёт");
    // With nothing stored the document must keep its present text and not be emptied.
    QTest::newRow("empty stored text") << true << QString() << QStringLiteral("changed");
    QTest::newRow("no document") << false << QStringLiteral("<p>Отчёт</p>") << QString();
}

void TestRetrospective::noSelectTimeShowsStoredHtml()
{
    QFETCH(bool, withDocument);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    ViewHost host;
    CTavViewHtml* view = host.view.get();
    if (withDocument) {
        view->m_document = new QTextDocument(view);
        // Differs from the stored text, so that a replacement can be seen.
        view->m_document->setPlainText(QStringLiteral("changed"));
    }
    view->m_htmlText = stored;

    view->OnNoSelectTimeButtonClick(true);

    // The new text arrives through the event loop. QTRY_COMPARE goes on handling events until the
    // texts match or its time limit, 5 seconds by default, is over.
    if (withDocument)
        QTRY_COMPARE(view->m_document->toPlainText(), shown);   // prepared off the GUI thread
    else
        QVERIFY(!view->m_document);
    // Showing the stored text must not use it up, so that a later click can bring it back again.
    QCOMPARE(view->m_htmlText, stored);
}

QTEST_MAIN(TestRetrospective)
#include "tst_retro_action.moc"
