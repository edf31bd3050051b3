/*
 * Checks a read-only line edit with a "..." button at its right end. The button's place and the
 * field's minimum width are worked out on resizing, the latter from the current font, so the tests
 * choose a font, resize, and compare with the same formula. Clicks on the button must come out as
 * sign_press, and neither typing nor Clear() may change the shown text.
 */
#include "LineEditButton.h"

#include <QFont>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {
const QString kPeriodSample = QStringLiteral("00.00.0000 00:00:00 - 00.00.0000 00:00:00");

int expectedMinimumWidth(const QWidget& w)
{
    return QFontMetrics(w.font()).horizontalAdvance(kPeriodSample) + 40;
}

// A small font, so that a 300 pixel field holds the whole period text.
void useSmallFont(QWidget& w)
{
    QFont f = w.font();
    // At larger sizes the minimum width could exceed 300 and the field would refuse the size the
    // tests give it.
    f.setPixelSize(6);
    w.setFont(f);
}
} // namespace

class TestLineEditButton : public QObject {
    Q_OBJECT
private slots:
    void buttonGeometry_data();
    void buttonGeometry();
    void minimumWidthFollowsFont();
    void signalOncePerClick();
    void clearKeepsDisplayedText();
    void typingChangesNothing();
};

void TestLineEditButton::buttonGeometry_data()
{
    QTest::addColumn<bool>("resizeWhileShown");
    QTest::newRow("resized while shown") << true;
    QTest::newRow("resized before showing") << false;
}

void TestLineEditButton::buttonGeometry()
{
    QFETCH(bool, resizeWhileShown);
    LineEditButton edit(nullptr);
    useSmallFont(edit);
    // States that precondition, so a wide font fails here and not as a puzzling button position.
    QVERIFY(expectedMinimumWidth(edit) < 300);
    if (resizeWhileShown) {
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
    }
    // A hidden widget gets its resize event when it is shown, so the two rows reach the layout
    // code at different moments.
    edit.resize(300, 24);
    if (!resizeWhileShown) {
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
    }
    QCOMPARE(edit.size(), QSize(300, 24));
    auto* button = edit.findChild<QToolButton*>();
    QVERIFY(button);
    QCOMPARE(button, edit.m_button);
    // x is 300 - 24 - 1 = 275. The button is 24 - 1 = 23 wide, which leaves 2 pixels at the right,
    // and 22 high, which leaves one above and one below.
    QCOMPARE(button->geometry(), QRect(275, 1, 23, 22));
    QCOMPARE(button->text(), QStringLiteral("..."));
    QVERIFY(button->isVisible());
}

void TestLineEditButton::minimumWidthFollowsFont()
{
    QWidget parent;
    auto* edit = new LineEditButton(&parent);
    useSmallFont(*edit);
    parent.resize(800, 100);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    edit->resize(400, 24);
    QCOMPARE(edit->minimumWidth(), expectedMinimumWidth(*edit));

    // A larger font widens the limit at the next resize.
    const int smallLimit = edit->minimumWidth();
    QFont f = edit->font();
    f.setPixelSize(14);
    edit->setFont(f);
    // One pixel more than before, because resizing to an unchanged size sends no resize event and
    // the limit would stay at the small font's value.
    edit->resize(401, 24);
    QCOMPARE(edit->minimumWidth(), expectedMinimumWidth(*edit));
    QVERIFY(edit->minimumWidth() > smallLimit);

    // Nothing makes the field narrower than a whole period; the button
    // follows the width the field really has.
    edit->resize(20, 24);
    QCOMPARE(edit->width(), edit->minimumWidth());
    QCOMPARE(edit->m_button->geometry(), QRect(edit->width() - 24 - 1, 1, 23, 22));
}

void TestLineEditButton::signalOncePerClick()
{
    LineEditButton edit(nullptr);
    useSmallFont(edit);
    edit.resize(300, 24);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy spy(&edit, &LineEditButton::sign_press);

    QTest::mouseClick(edit.m_button, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QTest::mouseClick(edit.m_button, Qt::LeftButton);
    QCOMPARE(spy.count(), 2);
    // A click in the text part is no button press.
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 12));
    QCOMPARE(spy.count(), 2);
}

void TestLineEditButton::clearKeepsDisplayedText()
{
    LineEditButton edit(nullptr);
    QVERIFY(edit.m_text.isNull());
    edit.setText(QStringLiteral("14.03.2024 08:00:00 - 14.03.2024 10:00:00"));
    edit.Clear();
    // m_text goes from null to empty but not null, so a cleared field can be told from one never
    // cleared. The text on display is separate and stays.
    QVERIFY(!edit.m_text.isNull());
    QVERIFY(edit.m_text.isEmpty());
    QCOMPARE(edit.text(), QStringLiteral("14.03.2024 08:00:00 - 14.03.2024 10:00:00"));
}

void TestLineEditButton::typingChangesNothing()
{
    LineEditButton edit(nullptr);
    edit.setText(QStringLiteral("period"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QVERIFY(edit.isReadOnly());
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Delete);
    // Cutting a selection is another way to lose text, besides typing and the delete keys.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(edit.text(), QStringLiteral("period"));
}

QTEST_MAIN(TestLineEditButton)
#include "tst_lineeditbutton.moc"
