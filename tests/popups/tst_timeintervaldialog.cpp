/*
 * Drives TimeIntervalDialog with real shows, clicks and key presses, then checks what it emits,
 * what it displays and how it lays itself out. Child widgets are looked up by object name, so
 * those names are part of what the tests hold fixed. Tests that depend on focus start from
 * shownDialog(), which hands back an already active window; others build the dialog themselves, on
 * the stack or inside a parent window. Rows come from the _data slot of the same name, and each
 * test makes its own dialog, so no state passes between them. The colour helpers turn a grabbed
 * image into a contrast ratio for the calendar test at the end.
 */
#include "TimeIntervalDialog.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QHash>
#include <QTableView>
#include <QToolButton>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QtTest>

#include <memory>

namespace {
// The seconds are deliberately not zero: an editor or a signal that dropped them would give
// 08:15:00 and fail the comparisons.
const QDateTime kStart(QDate(2024, 3, 14), QTime(8, 15, 30), Qt::LocalTime);
const QDateTime kEnd(QDate(2024, 3, 14), QTime(10, 15, 30), Qt::LocalTime);

template <typename T>
T* part(QWidget* dialog, const char* name)
{
    // findChild searches the whole subtree and matches by type as well as name, so a base class
    // such as QAbstractSpinBox finds date and time editors alike. The result is null when either
    // the name or the type does not fit.
    return dialog->findChild<T*>(QLatin1String(name));
}

// A shown, active dialog, as the operator meets it.
std::unique_ptr<TimeIntervalDialog> shownDialog()
{
    // No parent, so the dialog is a window of its own and can become the active one.
    auto dialog = std::make_unique<TimeIntervalDialog>(nullptr, -1);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    // Key and focus tests mean nothing in an inactive window. QVERIFY cannot be used in a function
    // that returns a value, so a timeout is reported as null and each caller verifies the pointer.
    if (!QTest::qWaitForWindowActive(dialog.get()))
        return nullptr;
    return dialog;
}

// NeverSet means setRequestPossible() is not called at all, which keeps the dialog's initial state
// apart from an explicit false.
enum class Possible { NeverSet, True, False };

// Relative luminance as WCAG defines it: 0 for black, 1 for white.
double luminance(QColor c)
{
    // Undoes the sRGB gamma, with a straight line for very dark values. A channel of 0.5 becomes
    // ((0.5 + 0.055) / 1.055)^2.4, about 0.21, so half the value is far less than half the light.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter. Black and white give
    // 1.05 / 0.05 = 21, equal colours give 1; the 0.05 also keeps the divisor above zero for
    // black.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// What an area shows: its commonest colour is the background, the pixel
// farthest from it the text (the core of a glyph, not its smoothed edge).
double shownContrast(const QImage& area, QColor* background = nullptr, QColor* text = nullptr)
{
    QHash<QRgb, int> counts;
    // Alpha is forced to opaque, so that pixels differing only in alpha count as one colour.
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            ++counts[area.pixel(x, y) | 0xFF000000u];
    QRgb bg = 0;
    // Starts below any real count, so the first entry is always taken. Colours with equal counts
    // are decided by the hash's iteration order, which is arbitrary.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            bg = it.key();
        }
    // 1.0 is the lowest contrast there is. An area of a single colour, or an empty one, keeps it
    // and reports the text colour as equal to the background, which a readability check then
    // rejects.
    double best = 1.0;
    QRgb fg = bg;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double c = contrast(QColor(bg), QColor(it.key()));
        if (c > best) {
            best = c;
            fg = it.key();
        }
    }
    if (background)
        *background = QColor(bg);
    if (text)
        *text = QColor(fg);
    return best;
}
} // namespace
// Lets the enum be a test data column. The macro specialises a Qt template, so it has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Possible)

class TestTimeIntervalDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in this order; one whose name ends in _data is not a test but
    // fills the rows for its namesake.
    void freshDialog();
    void keys_data();
    void keys();
    void applyEmitsValuesUnchanged_data();
    void applyEmitsValuesUnchanged();
    void cancelClosesSilently();
    void requestNotPossibleHidesTheForm();
    void showSizeAndFocus();
    void showFitsTheFont_data();
    void showFitsTheFont();
    void setDateTimeShowsValues();
    void startBoxLeftButtonsBelowRight();
    void opaqueOverBusyBackground();
    void calendarReadable_data();
    void calendarReadable();
};

void TestTimeIntervalDialog::freshDialog()
{
    // A tag other than the -1 used elsewhere, so that the check of m_tag shows the constructor's
    // argument arriving.
    TimeIntervalDialog dialog(nullptr, 7);
    QVERIFY(dialog.isHidden());
    QVERIFY(!dialog.isDateSet());
    QCOMPARE(dialog.objectName(), QStringLiteral("TimeIntervalDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Период просмотра"));
    QCOMPARE(dialog.m_tag, 7);
    QCOMPARE(part<QGroupBox>(&dialog, "startGBox")->title(), QStringLiteral("Начало периода"));
    QCOMPARE(part<QGroupBox>(&dialog, "endGBox")->title(), QStringLiteral("Конец периода"));
    QCOMPARE(part<QPushButton>(&dialog, "applyButton")->text(), QStringLiteral("Применить"));
    QCOMPARE(part<QPushButton>(&dialog, "cancelButton")->text(), QStringLiteral("Отмена"));
    for (const char* name : {"dateStartEdit", "dateEndEdit"}) {
        auto* edit = part<QDateEdit>(&dialog, name);
        QCOMPARE(edit->displayFormat(), QStringLiteral("dd.MM.yyyy"));
        QVERIFY(edit->calendarPopup());
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
    }
    for (const char* name : {"timeStartEdit", "timeEndEdit"}) {
        auto* edit = part<QTimeEdit>(&dialog, name);
        QCOMPARE(edit->displayFormat(), QStringLiteral("HH:mm:ss"));
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
    }

    // Apply hands over the editors' initial values.
    const QDateTime initial(QDateEdit().date(), QTimeEdit().time(), Qt::LocalTime);
    QSignalSpy spy(&dialog, &TimeIntervalDialog::intervalChanged);
    // The button applies on a fresh dialog, although Return does not: the keys() rows expect
    // Return to work only after setRequestPossible(true).
    QTest::mouseClick(part<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDateTime(), initial);
    QCOMPARE(spy.at(0).at(1).toDateTime(), initial);
    // Applying does not count as setting: the flag stays false here and is true after
    // setDateTime(), as setDateTimeShowsValues() checks.
    QVERIFY(!dialog.isDateSet());
}

void TestTimeIntervalDialog::keys_data()
{
    QTest::addColumn<Possible>("possible");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("emits");
    QTest::addColumn<bool>("closes");

    // Escape closes without emitting, whether or not a request is possible.
    QTest::newRow("Escape, fresh") << Possible::NeverSet << int(Qt::Key_Escape) << false << true;
    QTest::newRow("Escape, request possible") << Possible::True << int(Qt::Key_Escape) << false << true;
    // Return and the keypad's Enter are different key codes, so each state is tried with both.
    QTest::newRow("Return, fresh") << Possible::NeverSet << int(Qt::Key_Return) << false << false;
    QTest::newRow("Enter, fresh") << Possible::NeverSet << int(Qt::Key_Enter) << false << false;
    QTest::newRow("Return, request possible") << Possible::True << int(Qt::Key_Return) << true << true;
    QTest::newRow("Enter, request possible") << Possible::True << int(Qt::Key_Enter) << true << true;
    // Here the editors are hidden, so the key is sent to the dialog itself and must still do
    // nothing.
    QTest::newRow("Return, request not possible") << Possible::False << int(Qt::Key_Return) << false << false;
    QTest::newRow("Enter, request not possible") << Possible::False << int(Qt::Key_Enter) << false << false;
    // F2 stands for the keys the dialog gives no meaning: it neither emits nor closes.
    QTest::newRow("other key, request possible") << Possible::True << int(Qt::Key_F2) << false << false;
}

void TestTimeIntervalDialog::keys()
{
    QFETCH(Possible, possible);
    QFETCH(int, key);
    QFETCH(bool, emits);
    QFETCH(bool, closes);

    auto dialog = shownDialog();
    QVERIFY(dialog);
    // Done for the fresh rows too, which shows that having dates is not enough for Return to
    // apply.
    dialog->setDateTime(kStart, kEnd);
    if (possible != Possible::NeverSet)
        dialog->setRequestPossible(possible == Possible::True);
    // Attached after the setters, so that only what the key causes is counted.
    QSignalSpy spy(dialog.get(), &TimeIntervalDialog::intervalChanged);

    // The key goes where the operator types: the focused editor, or the
    // dialog itself when the editors are hidden.
    QWidget* target = dialog->focusWidget() && dialog->focusWidget()->isVisible() ? dialog->focusWidget() : dialog.get();
    QTest::keyClick(target, Qt::Key(key));

    // Exactly one emission: a key acted on both by the focused editor and by the dialog would give
    // two.
    QCOMPARE(spy.count(), emits ? 1 : 0);
    if (emits) {
        QCOMPARE(spy.at(0).at(0).toDateTime(), kStart);
        QCOMPARE(spy.at(0).at(1).toDateTime(), kEnd);
    }
    QCOMPARE(dialog->isHidden(), closes);
}

void TestTimeIntervalDialog::applyEmitsValuesUnchanged_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::newRow("start before end") << kStart << kEnd;
    // A reversed interval is neither swapped nor refused; the receiver gets it as it was entered.
    QTest::newRow("end before start") << kEnd << kStart;
    QTest::newRow("both equal") << kStart << kStart;
    // Date and time sit in separate editors, so this row catches a start date paired with the
    // end's time or the reverse.
    QTest::newRow("across midnight")
        << QDateTime(QDate(2023, 12, 31), QTime(23, 0), Qt::LocalTime)
        << QDateTime(QDate(2024, 1, 1), QTime(1, 0), Qt::LocalTime);
}

void TestTimeIntervalDialog::applyEmitsValuesUnchanged()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    auto dialog = shownDialog();
    QVERIFY(dialog);
    dialog->setDateTime(start, end);

    // Receivers see the dialog already closed.
    bool hiddenWhenEmitted = false;
    // The lambda runs inside the emit, as both objects live in one thread. Checking isHidden()
    // after the click could not tell closing before the signal from closing after it.
    connect(dialog.get(), &TimeIntervalDialog::intervalChanged, this,
            [&] { hiddenWhenEmitted = dialog->isHidden(); });
    QSignalSpy spy(dialog.get(), &TimeIntervalDialog::intervalChanged);
    QTest::mouseClick(part<QPushButton>(dialog.get(), "applyButton"), Qt::LeftButton);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDateTime(), start);
    QCOMPARE(spy.at(0).at(1).toDateTime(), end);
    QVERIFY(hiddenWhenEmitted);
    // The values stay readable from the closed dialog, for a receiver that asks later.
    QCOMPARE(dialog->startDateTime(), start);
    QCOMPARE(dialog->endDateTime(), end);
}

void TestTimeIntervalDialog::cancelClosesSilently()
{
    auto dialog = shownDialog();
    QVERIFY(dialog);
    dialog->setDateTime(kStart, kEnd);
    QSignalSpy spy(dialog.get(), &TimeIntervalDialog::intervalChanged);
    QTest::mouseClick(part<QPushButton>(dialog.get(), "cancelButton"), Qt::LeftButton);
    QVERIFY(dialog->isHidden());
    // The spy is read after the dialog is hidden, so a signal sent on closing would be counted
    // too.
    QCOMPARE(spy.count(), 0);

    // Closing only hides: the next showing has the same values.
    dialog->show();
    QCOMPARE(dialog->startDateTime(), kStart);
    QCOMPARE(dialog->endDateTime(), kEnd);
}

void TestTimeIntervalDialog::requestNotPossibleHidesTheForm()
{
    auto dialog = shownDialog();
    QVERIFY(dialog);
    const char* const parts[] = {"startGBox", "endGBox", "applyButton", "cancelButton"};

    // isHidden() is true only for a widget hidden itself, not for one whose parent is hidden, so
    // the loop proves that each part was hidden on its own while the dialog stays open.
    dialog->setRequestPossible(false);
    for (const char* name : parts)
        QVERIFY2(part<QWidget>(dialog.get(), name)->isHidden(), name);
    QVERIFY(dialog->isVisible());

    // The way back uses isVisible(), which also needs every ancestor to be visible: the parts must
    // really be on screen again.
    dialog->setRequestPossible(true);
    for (const char* name : parts)
        QVERIFY2(part<QWidget>(dialog.get(), name)->isVisible(), name);
}

void TestTimeIntervalDialog::showSizeAndFocus()
{
    TimeIntervalDialog dialog(nullptr, -1);
    // A size that showing has to discard; without it the size check could pass by chance.
    dialog.resize(640, 480);
    // Evaluated at each call, because the limits may change once the layout is active. With a
    // minimum of 340 x 120 and no tight maximum the result would be 340 x 150.
    const auto expected = [&] { return QSize(300, 150).expandedTo(dialog.minimumSize()).boundedTo(dialog.maximumSize()); };

    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.size(), expected());
    auto* startDate = part<QDateEdit>(&dialog, "dateStartEdit");
    // Focus may arrive through the event loop, so the check is retried instead of made once.
    QTRY_VERIFY(startDate->hasFocus());

    // Every showing starts over: size and focus come back.
    dialog.resize(700, 500);
    part<QTimeEdit>(&dialog, "timeEndEdit")->setFocus();
    // Waits until the focus has really left; otherwise the last check could succeed on the focus
    // of the first showing.
    QTRY_VERIFY(!startDate->hasFocus());
    dialog.close();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.size(), expected());
    QTRY_VERIFY(startDate->hasFocus());
}

void TestTimeIntervalDialog::showFitsTheFont_data()
{
    QTest::addColumn<int>("pointSize");   // of the module window; 0: a window of its own
    QTest::newRow("own window, application font") << 0;
    QTest::newRow("module window, its 8 pt") << 8;
    QTest::newRow("module window, 20 pt") << 20;
}

// 300 x 150 as long as the texts fit; a font that needs more (a large one,
// or the module's on a high-DPI screen) widens the dialog instead of cutting
// the group titles and the dates, also inside the module window, where the
// layout does not bound the dialog by itself.
void TestTimeIntervalDialog::showFitsTheFont()
{
    QFETCH(int, pointSize);
    QWidget window;
    window.resize(900, 700);
    // Owns the dialog only when it is its own window. In the module rows the parent window owns it
    // and this stays null, so nothing is deleted twice.
    std::unique_ptr<TimeIntervalDialog> own;
    TimeIntervalDialog* dialog = nullptr;
    if (pointSize > 0) {
        QFont font = window.font();
        // Set on the parent only: the dialog gets the size by font inheritance, as it would inside
        // the module.
        font.setPointSize(pointSize);
        window.setFont(font);
        dialog = new TimeIntervalDialog(&window, -1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    } else {
        own = std::make_unique<TimeIntervalDialog>(nullptr, -1);
        dialog = own.get();
    }
    dialog->setDateTime(kStart, kEnd);
    dialog->show();
    // window() is the module window for an embedded dialog and the dialog itself otherwise, so one
    // wait serves both cases.
    QVERIFY(QTest::qWaitForWindowExposed(dialog->window()));

    // Each dimension grows separately: a layout minimum of 420 x 140 would give 420 x 150.
    QCOMPARE(dialog->size(), QSize(300, 150).expandedTo(dialog->layout()->minimumSize()));
    for (const char* name : {"startGBox", "endGBox"}) {
        auto* box = part<QGroupBox>(dialog, name);
        // A group box's minimum size hint includes its title, so a narrower box would cut the
        // title.
        QVERIFY2(box->width() >= box->minimumSizeHint().width(), name);
        QVERIFY2(box->height() >= box->minimumSizeHint().height(), name);
    }
    for (const char* name : {"dateStartEdit", "timeStartEdit", "dateEndEdit", "timeEndEdit"}) {
        auto* edit = part<QAbstractSpinBox>(dialog, name);
        QVERIFY2(edit->width() >= 100, name);
        // The spin box keeps its line edit behind a protected accessor, so it is found as a child.
        auto* line = edit->findChild<QLineEdit*>();
        QVERIFY(line);
        // Measured with the line edit's own font, the one the text is drawn in, not the dialog's.
        const int needed = line->fontMetrics().horizontalAdvance(edit->text());
        QVERIFY2(line->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("%1: %2 px for \"%3\", which needs %4")
                                .arg(QLatin1String(name)).arg(line->contentsRect().width())
                                .arg(edit->text()).arg(needed)));
    }
    // geometry() is in the parent's coordinates, so comparing it with the dialog's rect relies on
    // these four being its direct children.
    for (const char* name : {"startGBox", "endGBox", "applyButton", "cancelButton"})
        QVERIFY2(dialog->rect().contains(part<QWidget>(dialog, name)->geometry()), name);
}

void TestTimeIntervalDialog::setDateTimeShowsValues()
{
    TimeIntervalDialog dialog(nullptr, -1);
    dialog.setDateTime(kStart, kEnd);
    QVERIFY(dialog.isDateSet());
    // Setting the values must not open the dialog.
    QVERIFY(dialog.isHidden());
    QCOMPARE(part<QDateEdit>(&dialog, "dateStartEdit")->text(), QStringLiteral("14.03.2024"));
    QCOMPARE(part<QTimeEdit>(&dialog, "timeStartEdit")->text(), QStringLiteral("08:15:30"));
    QCOMPARE(part<QDateEdit>(&dialog, "dateEndEdit")->text(), QStringLiteral("14.03.2024"));
    QCOMPARE(part<QTimeEdit>(&dialog, "timeEndEdit")->text(), QStringLiteral("10:15:30"));
    QCOMPARE(dialog.startDateTime(), kStart);
    QCOMPARE(dialog.endDateTime(), kEnd);
    // QDateTime compares moments, so an equal time in UTC would pass the two checks above; the
    // time spec needs its own.
    QCOMPARE(dialog.startDateTime().timeSpec(), Qt::LocalTime);
}

void TestTimeIntervalDialog::startBoxLeftButtonsBelowRight()
{
    auto dialog = shownDialog();
    QVERIFY(dialog);
    // Positions are read only after showing, when the layout has placed the widgets.
    const QRect start = part<QWidget>(dialog.get(), "startGBox")->geometry();
    const QRect end = part<QWidget>(dialog.get(), "endGBox")->geometry();
    const QRect apply = part<QWidget>(dialog.get(), "applyButton")->geometry();
    const QRect cancel = part<QWidget>(dialog.get(), "cancelButton")->geometry();
    // QRect::right() is the last column inside: a box at 0 that is 100 wide ends at 99, so a
    // strict comparison is enough to rule out overlap.
    QVERIFY(start.right() < end.left());
    QVERIFY(apply.top() > start.bottom());
    QVERIFY(apply.right() < cancel.left());
    QVERIFY(apply.left() > start.center().x());
    // Tab walks the editors, then the buttons.
    const QStringList named{"dateStartEdit", "timeStartEdit", "dateEndEdit", "timeEndEdit", "applyButton", "cancelButton"};
    QStringList order;
    QWidget* w = part<QWidget>(dialog.get(), "dateStartEdit");
    // The focus chain is a ring and also holds unnamed or internal widgets. The limit of 100 steps
    // ends the walk if one of the names never turns up.
    for (int steps = 0; order.size() < named.size() && steps < 100; ++steps, w = w->nextInFocusChain()) {
        // Only the first meeting of each name is recorded, so the list holds the tab order without
        // the widgets in between.
        if (named.contains(w->objectName()) && !order.contains(w->objectName()))
            order << w->objectName();
    }
    QCOMPARE(order, named);
}

// Over the report the dialog shows its own face only: no pixel of what lies
// below comes through, neither around the editors nor inside them.
void TestTimeIntervalDialog::opaqueOverBusyBackground()
{
    const QColor stripeA(255, 0, 255);
    const QColor stripeB(0, 255, 0);
    QPixmap busy(160, 160);
    busy.fill(stripeA);
    {
        QPainter p(&busy);
        // Green for 4 pixels, magenta for the next 4: columns 0 to 3 are green, 4 to 7 magenta,
        // and so on.
        for (int i = 0; i < 160; i += 8)
            p.fillRect(i, 0, 4, 160, stripeB);
    }
    QLabel report;
    report.setPixmap(busy);
    // Stretching 160 to 640 makes each stripe 16 pixels wide. Scaling may blend the edges, but the
    // pure colours searched for remain in the middle of each stripe.
    report.setScaledContents(true);
    report.resize(640, 400);
    TimeIntervalDialog* dialog = new TimeIntervalDialog(&report, -1);
    report.show();
    QVERIFY(QTest::qWaitForWindowExposed(&report));
    dialog->show();
    QVERIFY(dialog->isVisible());

    // Grabbing the parent paints the dialog over the stripes, so whatever the dialog leaves
    // unpainted keeps a stripe colour.
    const QImage shot = report.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    // Rounds inwards, so only device pixels lying wholly in the dialog are tested. At scale 1.5, x
    // = 31 gives 46.5 and starts at 47; a width of 300 ends at 331 * 1.5 = 496.5, so the last
    // column is 495.
    const QRect inside(QPoint(qCeil(dialog->x() * ratio), qCeil(dialog->y() * ratio)),
                       QPoint(qFloor((dialog->geometry().right() + 1) * ratio) - 1,
                              qFloor((dialog->geometry().bottom() + 1) * ratio) - 1));
    QVERIFY(!inside.isEmpty());
    int through = 0;
    QPoint first;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c == stripeA || c == stripeB) {
                // The count is tested before it is raised, so the position is stored for the first
                // hit only.
                if (!through++)
                    first = QPoint(x, y);
            }
        }
    }
    QVERIFY2(through == 0, qPrintable(QStringLiteral("%1 background pixels, the first at %2,%3")
                                          .arg(through)
                                          .arg(first.x())
                                          .arg(first.y())));
}

// Supplies main() with a QApplication, which widgets need. The .moc is included because the
// Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestTimeIntervalDialog)
#include "tst_timeintervaldialog.moc"

// The calendar pop-up as the operator opens it inside the dialog: its month
// header, the selected day and a weekend day each read at 4.5:1 or more.
void TestTimeIntervalDialog::calendarReadable_data()
{
    QTest::addColumn<QString>("editor");
    // String literals streamed into a QString column are converted by Qt Test.
    QTest::addColumn<QString>("part");
    // Two editors by five parts give ten rows, named like "dateStartEdit, month".
    for (const char* editor : {"dateStartEdit", "dateEndEdit"})
        for (const char* part : {"month", "year", "selected day", "weekend day", "week day"})
            QTest::addRow("%s, %s", editor, part) << editor << part;
}

void TestTimeIntervalDialog::calendarReadable()
{
    QFETCH(QString, editor);
    // This local hides the part() helper, so widgets are looked up with findChild directly below.
    QFETCH(QString, part);
    auto dialog = shownDialog();
    QVERIFY(dialog);
    dialog->setDateTime(QDateTime(QDate(2027, 1, 13), QTime(8, 0)), QDateTime(QDate(2027, 1, 13), QTime(10, 0)));
    QDateEdit* edit = dialog->findChild<QDateEdit*>(editor);
    QVERIFY(edit);
    edit->setFocus();
    // Six pixels from the right edge, at half height, is where the drop-down arrow lies; a click
    // on the text would only place the cursor.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 6, edit->height() / 2));
    QCalendarWidget* calendar = edit->calendarWidget();
    QTRY_VERIFY(calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), QDate(2027, 1, 13));

    QImage area;
    if (part == QLatin1String("month") || part == QLatin1String("year")) {
        // These are the object names Qt gives the buttons inside QCalendarWidget, which has no
        // public accessor for them.
        auto* button = calendar->findChild<QToolButton*>(part == QLatin1String("month")
                                                             ? QStringLiteral("qt_calendar_monthbutton")
                                                             : QStringLiteral("qt_calendar_yearbutton"));
        QVERIFY(button && button->isVisible());
        area = button->grab().toImage();
    } else {
        auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(view);
        // 13 January 2027 is a Wednesday, the 17th a Sunday, the 14th a
        // Thursday: numbers the grid shows once.
        const int day = part == QLatin1String("selected day") ? 13 : part == QLatin1String("weekend day") ? 17 : 14;
        QModelIndex cell;
        QAbstractItemModel* model = view->model();
        // The cell is found by its text, because its row and column depend on the first day of the
        // week, which follows the locale.
        for (int r = 0; r < model->rowCount() && !cell.isValid(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->index(r, c).data().toString() == QString::number(day))
                    cell = model->index(r, c);
        QVERIFY(cell.isValid());
        // visualRect() is in viewport coordinates, so the viewport is grabbed, not the view with
        // its frame and headers.
        area = view->viewport()->grab(view->visualRect(cell)).toImage();
    }
    QVERIFY(!area.isNull());
    QColor background, text;
    const double ratio = shownContrast(area, &background, &text);
    // On failure the message names both colours, which tells a wrong palette from a part that was
    // not painted.
    QVERIFY2(ratio > 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text.name(), background.name()).arg(ratio)));
}
