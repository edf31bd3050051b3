/*
 * Drives the manual input, remote control and passport popups of a CTavViewHtml window through its
 * menu slots and checks the result on the real widgets. makeHost scripts a server with known
 * objects; a test then sets the clicked link, places the context menu and calls a slot. A slot
 * that finds a measurement sends "RecByKeyLink" first and "MeasParams" with the location id
 * second, and the answer ends up in the popup's m_locId, m_params and text. The tests count those
 * requests, compare popup positions with the view's own calcDialogPos, and send Escape to various
 * widgets to see which popup closes.
 */
#include "ViewHost.h"

#include <CPopManualInput.h>
#include <CPopRemoteControl.h>
#include <CTavCliAbo.h>

#include <QLineEdit>
#include <QToolButton>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

using Fault = ScriptedBackend::Fault;

// The two blocks differ in every line, so text left over from one measurement cannot pass for the
// other. They hold non-ASCII letters and go through UTF-8 in both directions, here and in the
// comparisons with the shown text.
const QByteArray kBlockM1 = QStringLiteral("name=Ток фазы A\nunit=А\n").toUtf8();
const QByteArray kBlockM2 = QStringLiteral("name=Напряжение\nunit=кВ\n").toUtf8();

// A shown viewer that knows two measurements, one with location id 0, and
// a piece of equipment.
std::unique_ptr<ViewHost> makeHost()
{
    // On the heap because the members of ViewHost hold pointers to each other: the session points
    // to the backend and the app to the session. Handing over the unique_ptr leaves those
    // addresses unchanged.
    auto host = std::make_unique<ViewHost>();
    // M0 is answered with a locId column holding 0, while E1, with -1, is answered without that
    // column. A key not listed here, such as X9, gets a table with no rows.
    scriptObjects(host->backend, {{"M1", "Meas", 11}, {"M2", "Meas", 22}, {"M0", "Meas", 0}, {"E1", "Breaker", -1}});
    scriptMeasParams(host->backend, {{"locId=11", kBlockM1}, {"locId=22", kBlockM2}});
    host->view->show();
    // QVERIFY returns without a value on failure, which does not fit a function with a result. A
    // null host reports the failure instead, so each test checks it before use.
    if (!QTest::qWaitForWindowExposed(host->view.get()))
        return nullptr;
    return host;
}

// The object menu as if it had last been opened at this point of the window.
void openMenuAt(ViewHost& host, QPoint inWindow)
{
    // A menu is a top-level window, so its position is in screen coordinates and the window point
    // has to be mapped first. The menu is only moved, not opened, which would bring a popup grab
    // into the test.
    host.view->m_contextMenu->move(host.view->mapToGlobal(inWindow));
}

// Feeds calcDialogPos the menu position, the popup's present size and the window size. Comparing
// with it shows that a slot placed its popup by that function, not that the arithmetic is right;
// manualInputTwoMeasurements checks fixed numbers as well. Call it once the popup has its final
// size.
QPoint expectedPlace(ViewHost& host, QWidget* popup)
{
    return host.view
        ->calcDialogPos(QPointF(host.view->m_contextMenu->pos()), QSizeF(popup->width(), popup->height()),
                        QSize(host.view->width(), host.view->height()))
        .toPoint();
}

// The popup must contain a QPlainTextEdit named paramView, as the result is used directly.
// toPlainText separates lines with "\n", just as the blocks do, so the two compare without
// conversion.
QString shownParams(QWidget* popup)
{
    return popup->findChild<QPlainTextEdit*>(QStringLiteral("paramView"))->toPlainText();
}

// Returned as QWidget* because QCOMPARE wants the same type on both sides and focusWidget() gives
// a QWidget*.
QWidget* passwordEdit(CPopRemoteControl* popup)
{
    return popup->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
}

} // namespace

// Each test builds its own host, so no popup, request count or focus carries over from one row to
// the next. A function ending in _data supplies the rows for the test of the same name.
class TestManualInput : public QObject {
    Q_OBJECT
private slots:
    void nothingToOpen_data();
    void nothingToOpen();
    void manualInputTwoMeasurements();
    void manualInputRestartsRunningTimer();
    void failedAnswerKeepsOpenPopup_data();
    void failedAnswerKeepsOpenPopup();
    void remoteControl_data();
    void remoteControl();
    void fitsInsideWindowEscapeCloses_data();
    void fitsInsideWindowEscapeCloses();
    void escapeFromAnywhereInTheWindow_data();
    void escapeFromAnywhereInTheWindow();
    void escapeClosesTheFrontPopupFirst();
};

void TestManualInput::nothingToOpen_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("withSession");
    // Number of "RecByKeyLink" requests expected: 1 when the link carries a key and there is a
    // session to ask, 0 when the slot has to stop before asking.
    QTest::addColumn<int>("lookups");

    for (const char* slot : {"OnSetManuslAction", "OnRemoteControlAction"}) {
        const QByteArray s(slot);
        QTest::addRow("%s: location id 0", slot) << s << QStringLiteral("keylink=M0") << true << 1;
        QTest::addRow("%s: equipment", slot) << s << QStringLiteral("keylink=E1") << true << 1;
        QTest::addRow("%s: unknown key", slot) << s << QStringLiteral("keylink=X9") << true << 1;
        QTest::addRow("%s: anchor without key link", slot) << s << QStringLiteral("page2.html") << true << 0;
        QTest::addRow("%s: no anchor", slot) << s << QString() << true << 0;
        // M1 is a valid measurement, so the missing session is the one reason why nothing opens in
        // this row.
        QTest::addRow("%s: no session", slot) << s << QStringLiteral("keylink=M1") << false << 0;
    }
}

void TestManualInput::nothingToOpen()
{
    QFETCH(QByteArray, slot);
    QFETCH(QString, link);
    QFETCH(bool, withSession);
    QFETCH(int, lookups);
    auto host = makeHost();
    QVERIFY(host);
    host->view->m_clickedLink = link;
    // Kept so that the pointer can be put back right after the call, before the checks below,
    // which leave the function on failure and destroy the host.
    CTavCliSes* const session = host->view->m_abo->m_ses;
    if (!withSession)
        host->view->m_abo->m_ses = nullptr;

    // The slot is found by name, and a misspelt name makes invokeMethod return false. The direct
    // connection runs it before the call returns, so the requests can be counted at once.
    QVERIFY(QMetaObject::invokeMethod(host->view.get(), slot.constData(), Qt::DirectConnection));
    host->view->m_abo->m_ses = session;

    QCOMPARE(host->backend.requestCount("RecByKeyLink"), lookups);
    QCOMPARE(host->backend.requestCount("MeasParams"), 0);
    QVERIFY(!host->view->m_manualInputPopup);
    QVERIFY(!host->view->m_remoteControlPopup);
    // Searching for the base class also finds a popup that was created but not stored in either of
    // the two fields.
    QVERIFY(host->view->findChildren<CPopTemplate*>().isEmpty());
}

void TestManualInput::manualInputTwoMeasurements()
{
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    QVERIFY(view->m_contextMenu);

    host->clickKey("M1");
    // With a popup 360 wide, a place to the left would start at 100 - 360 - 20 = -280, outside the
    // window, so x stays 100. The bottom edge at 200 + 280 = 480 fits too, so y stays 200.
    openMenuAt(*host, QPoint(100, 200));
    view->OnSetManuslAction();
    CPopManualInput* popup = view->m_manualInputPopup;
    QVERIFY(popup);
    QCOMPARE(popup->parentWidget(), view);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->m_locId, 11);
    QCOMPARE(popup->m_params, kBlockM1);
    QCOMPARE(shownParams(popup), QString::fromUtf8(kBlockM1));
    QCOMPARE(popup->pos(), expectedPlace(*host, popup));
    // No room on the left: the popup's left edge at the menu point.
    QCOMPARE(popup->pos(), QPoint(100, 200));

    host->clickKey("M2");
    openMenuAt(*host, QPoint(600, 400));
    view->OnSetManuslAction();
    // The second measurement goes into the popup already open: same pointer, still one child, with
    // new contents and a new place.
    QCOMPARE(view->m_manualInputPopup, popup);
    QCOMPARE(view->findChildren<CPopManualInput*>().size(), 1);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->m_locId, 22);
    QCOMPARE(popup->m_params, kBlockM2);
    QCOMPARE(shownParams(popup), QString::fromUtf8(kBlockM2));
    QCOMPARE(popup->pos(), expectedPlace(*host, popup));
    // Left of the menu point with a 20 pixel gap, its bottom 80 pixels
    // above the window's bottom edge.
    QCOMPARE(view->size(), QSize(990, 602));
    // For a popup of 360 x 280 this is x = 600 - 360 - 20 = 220 and y = 602 - 280 - 80 = 242.
    QCOMPARE(popup->pos(), QPoint(600 - popup->width() - 20, 602 - popup->height() - 80));

    // One request per click, in click order, with the id as decimal text. The key lookup is
    // repeated for the second click as well.
    const QList<ScriptedBackend::Request> sent = host->backend.requests("MeasParams");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).body, QByteArray("locId=11"));
    QCOMPARE(sent.at(1).body, QByteArray("locId=22"));
    QCOMPARE(host->backend.requestCount("RecByKeyLink"), 2);
}

void TestManualInput::manualInputRestartsRunningTimer()
{
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    host->clickKey("M1");
    view->OnSetManuslAction();
    CPopManualInput* popup = view->m_manualInputPopup;
    QVERIFY(popup && popup->m_timer);
    // The module does not start a timer of its own accord.
    QVERIFY(!popup->m_timer->isActive());

    // A coarse timer may be off by 5 percent, 250 ms of 5000, which is more than the differences
    // measured below.
    popup->m_timer->setTimerType(Qt::PreciseTimer);
    popup->m_timer->start(5000);
    // Lets at least 200 ms pass. A timer left running could then show 4800 at most, so a reading
    // above 4850 after the second click proves a restart, and the slot has 150 ms to finish.
    QTRY_VERIFY(popup->m_timer->remainingTime() <= 4800);
    host->clickKey("M2");
    view->OnSetManuslAction();
    QVERIFY(popup->m_timer->isActive());
    QVERIFY2(popup->m_timer->remainingTime() > 4850, qPrintable(QString::number(popup->m_timer->remainingTime())));
}

void TestManualInput::failedAnswerKeepsOpenPopup_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("fault");
    for (const char* slot : {"OnSetManuslAction", "OnRemoteControlAction"}) {
        const QByteArray s(slot);
        QTest::addRow("%s: non-zero status", slot) << s << 3 << int(Fault::NoFault);
        // The request itself succeeds here, but a block without contents must leave the popup
        // alone just as an error does.
        QTest::addRow("%s: empty block", slot) << s << 0 << int(Fault::NoFault);
        QTest::addRow("%s: refused send", slot) << s << 0 << int(Fault::Refuse);
        QTest::addRow("%s: dropped link", slot) << s << 0 << int(Fault::DropLink);
    }
}

void TestManualInput::failedAnswerKeepsOpenPopup()
{
    QFETCH(QByteArray, slot);
    QFETCH(int, status);
    QFETCH(int, fault);
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();

    host->clickKey("M1");
    QVERIFY(QMetaObject::invokeMethod(view, slot.constData(), Qt::DirectConnection));
    // Both sides are cast to the base class because the conditional operator needs one common
    // type.
    CPopTemplate* popup = slot == "OnSetManuslAction" ? static_cast<CPopTemplate*>(view->m_manualInputPopup)
                                                      : static_cast<CPopTemplate*>(view->m_remoteControlPopup);
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    // A place chosen by the test, so that any repositioning by the second call shows up.
    popup->move(40, 50);

    // The second measurement's parameters do not come.
    if (status != 0)
        scriptMeasParams(host->backend, {{"locId=11", kBlockM1}}, {{"locId=22", status}});
    else
        scriptMeasParams(host->backend, {{"locId=11", kBlockM1}, {"locId=22", QByteArray()}});
    if (fault != int(Fault::NoFault))
        host->backend.setFault("MeasParams", Fault(fault));
    host->clickKey("M2");
    QVERIFY(QMetaObject::invokeMethod(view, slot.constData(), Qt::DirectConnection));

    QVERIFY(popup->isVisible());
    QCOMPARE(popup->pos(), QPoint(40, 50));
    QCOMPARE(shownParams(popup), QString::fromUtf8(kBlockM1));
    // Id and parameters have to stay a pair. An id of 22 beside the text of M1 would mean that the
    // popup was changed before the answer had been checked.
    if (auto* manual = qobject_cast<CPopManualInput*>(popup)) {
        QCOMPARE(manual->m_locId, 11);
        QCOMPARE(manual->m_params, kBlockM1);
    } else {
        auto* remote = qobject_cast<CPopRemoteControl*>(popup);
        QCOMPARE(remote->m_locId, 11);
        QCOMPARE(remote->m_params, kBlockM1);
    }
    QCOMPARE(view->findChildren<CPopTemplate*>().size(), 1);
}

void TestManualInput::remoteControl_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("controlAuto");
    QTest::newRow("first use: placed and shown") << false << false;
    QTest::newRow("hidden popup: placed and shown again") << true << false;
    // The flag is set on the popup before the slot runs, so it can only be combined with an
    // existing popup.
    QTest::newRow("ControlAuto: left to the popup") << true << true;
}

void TestManualInput::remoteControl()
{
    QFETCH(bool, existing);
    QFETCH(bool, controlAuto);
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    QVERIFY(view->m_contextMenu);

    CPopRemoteControl* popup = nullptr;
    if (existing) {
        // A popup planted in the view's field, still hidden, with an old id and place. The slot
        // must take it over rather than create another; the view owns it as its parent.
        popup = new CPopRemoteControl(view);
        popup->m_controlAuto = controlAuto;
        popup->m_locId = 11;
        popup->move(5, 5);
        view->m_remoteControlPopup = popup;
        // Focus elsewhere, to see the module hand it to the password.
        popup->findChild<QPlainTextEdit*>(QStringLiteral("paramView"))->setFocus();
        QVERIFY(popup->isHidden());
    }

    host->clickKey("M2");
    openMenuAt(*host, QPoint(600, 400));
    view->OnRemoteControlAction();

    // For a planted popup the old pointer is kept, so the comparison below proves that it was
    // reused.
    if (!existing)
        popup = view->m_remoteControlPopup;
    QVERIFY(popup);
    QCOMPARE(view->m_remoteControlPopup, popup);
    QCOMPARE(popup->parentWidget(), view);
    QCOMPARE(popup->m_locId, 22);
    QCOMPARE(popup->m_params, kBlockM2);
    // The id and parameters are updated in both cases; ControlAuto only keeps the slot from moving
    // and showing the popup.
    if (controlAuto) {
        QVERIFY(popup->isHidden());
        QCOMPARE(popup->pos(), QPoint(5, 5));
    } else {
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->pos(), expectedPlace(*host, popup));
    }
    // FocusToPassword is the last step either way.
    QCOMPARE(popup->focusWidget(), passwordEdit(popup));
    QVERIFY(!view->m_manualInputPopup);
}

// Registered at scale 1 and 2. The popups are 360 x 280.
void TestManualInput::fitsInsideWindowEscapeCloses_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("menu");
    QTest::addColumn<QSize>("size");

    for (const char* slot : {"OnSetManuslAction", "OnRemoteControlAction"}) {
        const QByteArray s(slot);
        QTest::addRow("%s: 990x602 own size", slot) << s << QSize(990, 602) << QPoint(900, 580) << QSize(360, 280);
        // A height of 0: all the height below the toolbar.
        QTest::addRow("%s: 640x250, lower than the popup", slot) << s << QSize(640, 250) << QPoint(620, 240) << QSize(360, 0);
        // The width shrinks from 360 to the window's 300, while the height of 280 still fits and
        // stays.
        QTest::addRow("%s: 300x500, narrower than the popup", slot) << s << QSize(300, 500) << QPoint(50, 100) << QSize(300, 280);
    }
}

void TestManualInput::fitsInsideWindowEscapeCloses()
{
    QFETCH(QByteArray, slot);
    QFETCH(QSize, window);
    QFETCH(QPoint, menu);
    QFETCH(QSize, size);
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    // Makes sure the run really has the scale it was started with; without the variable, 1 is
    // expected.
    QCOMPARE(view->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
    view->resize(window);
    // Without an active window QApplication::focusWidget() has nothing to return, and the Escape
    // step below depends on it.
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));

    host->clickKey("M1");
    openMenuAt(*host, menu);
    QVERIFY(QMetaObject::invokeMethod(view, slot.constData(), Qt::DirectConnection));
    CPopTemplate* popup = view->findChild<CPopTemplate*>();
    QVERIFY(popup && popup->isVisible());

    // The central widget begins where the toolbar ends. Its position is read at run time because
    // the toolbar's height depends on style and font. If it were 30, the row with height 0 would
    // expect 250 - 30 = 220.
    const int toolbarBottom = view->centralWidget()->y();
    if (size.height() == 0)
        size.setHeight(window.height() - toolbarBottom);
    QCOMPARE(popup->size(), size);
    QVERIFY(view->rect().contains(popup->geometry()));
    QVERIFY(popup->y() >= toolbarBottom);
    if (size == QSize(360, 280))
        QCOMPARE(popup->pos(), expectedPlace(*host, popup));
    auto* closeButton = popup->findChild<QWidget*>(QStringLiteral("closeButton"));
    QVERIFY(closeButton);
    // The visible region equals the whole button, so no edge of the popup or window cuts it off
    // and it can still be clicked at the smallest sizes.
    QCOMPARE(closeButton->visibleRegion(), QRegion(closeButton->rect()));

    // Escape where the keys go: the popup, or the password field in it.
    auto* password = popup->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
    if (password)
        QTest::keyClicks(password, QStringLiteral("secret"));
    // Set up before the key press so that the signal is caught. A count of exactly 1 also rules
    // out a second close when the key passes from the password field to the popup.
    QSignalSpy closed(popup, &CPopTemplate::signalTavCliWidgetClosed);
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused == popup || popup->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Escape);
    QVERIFY(popup->isHidden());
    QCOMPARE(closed.count(), 1);
    // Closing must wipe what was typed, as the popup object is kept and shown again later.
    if (password)
        QVERIFY(password->text().isEmpty());
}

// After a click elsewhere in the window the popup no longer has the focus;
// Escape closes it all the same, and leaves the focus where it was.
void TestManualInput::escapeFromAnywhereInTheWindow_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QString>("focus");   // object name of the widget with the focus

    for (const char* slot : {"OnShowPassportAction", "OnSetManuslAction", "OnRemoteControlAction"}) {
        // QTest stores a bare string literal as QString, which suits the focus column. The slot
        // column is a QByteArray and needs the explicit conversion.
        QTest::addRow("%s, focus in the report", slot) << QByteArray(slot) << "textEdit";
        QTest::addRow("%s, focus in the find field", slot) << QByteArray(slot) << "findEdit";
        QTest::addRow("%s, focus on the print button", slot) << QByteArray(slot) << "printButton";
    }
}

void TestManualInput::escapeFromAnywhereInTheWindow()
{
    QFETCH(QByteArray, slot);
    QFETCH(QString, focus);
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    view->resize(990, 602);
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));

    host->clickKey("M1");
    openMenuAt(*host, QPoint(300, 200));
    QVERIFY(QMetaObject::invokeMethod(view, slot.constData(), Qt::DirectConnection));
    CPopTemplate* popup = view->findChild<CPopTemplate*>();
    QVERIFY(popup && popup->isVisible());

    // "findEdit" and "printButton" select fields of the view; any other value is looked up as an
    // object name.
    QWidget* target = focus == QLatin1String("findEdit")      ? view->m_findEdit
                      : focus == QLatin1String("printButton") ? static_cast<QWidget*>(view->m_printButton)
                                                              : view->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QSignalSpy closed(popup, &CPopTemplate::signalTavCliWidgetClosed);
    // The key goes to a widget outside the popup, so the window has to pass it on to the popup.
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(popup->isHidden());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(QApplication::focusWidget(), target);

    // With none open, Escape in the find field goes back to the report.
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(),
             target == view->m_findEdit ? view->findChild<QWidget*>(QStringLiteral("textEdit")) : target);
}

void TestManualInput::escapeClosesTheFrontPopupFirst()
{
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    view->resize(990, 602);
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));

    host->clickKey("M1");
    openMenuAt(*host, QPoint(300, 200));
    // The order matters: manual input is opened last and therefore lies in front of the passport.
    view->OnShowPassportAction();
    view->OnSetManuslAction();
    QWidget* manual = view->m_manualInputPopup;
    QWidget* passport = nullptr;
    // The passport popup is found by elimination: of the open popups, it is the one that is not
    // manual input.
    for (CPopTemplate* p : view->findChildren<CPopTemplate*>())
        if (p != manual)
            passport = p;
    QVERIFY(passport && passport->isVisible() && manual->isVisible());
    QWidget* report = view->findChild<QWidget*>(QStringLiteral("textEdit"));
    report->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), report);

    QTest::keyClick(report, Qt::Key_Escape);
    QVERIFY(manual->isHidden());
    QVERIFY(passport->isVisible());
    // One Escape closes one popup, so the passport needs a second key press.
    QTest::keyClick(report, Qt::Key_Escape);
    QVERIFY(passport->isHidden());

    // Shown again, the passport comes to the front and goes first.
    view->OnSetManuslAction();
    // Now the passport is opened last. The pointers from the first round are used again, so
    // closing has to hide a popup and not delete it.
    view->OnShowPassportAction();
    QTest::keyClick(report, Qt::Key_Escape);
    QVERIFY(passport->isHidden());
    QVERIFY(manual->isVisible());
}

// Creates the QApplication that the widgets need and runs the private slots. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestManualInput)
#include "tst_manualinput.moc"
