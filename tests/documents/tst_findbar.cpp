// The find bar's search: one step per press, case-insensitive, with one
// wrap-around to the other end of the document.
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"

#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QtTest>

namespace {

using Selection = QPair<int, int>;   // anchor, position
using Walk = QList<Selection>;

// The first number becomes the anchor and the second the position, so equal numbers give a bare
// caret and the order of a pair sets the direction of the selection. setTextCursor also scrolls
// the caret into view, so a test that needs a certain scroll position sets the bars after this
// call.
void select(LinkQTextEdit* edit, Selection s)
{
    QTextCursor c(edit->document());
    c.setPosition(s.first);
    c.setPosition(s.second, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

// The lower bound comes first whichever end is the anchor, so the direction is lost here;
// walkShowsWhatThePlainRoadShows() compares the anchor separately for that reason. A bare caret
// gives its position twice.
Selection selectionOf(LinkQTextEdit* edit)
{
    const QTextCursor c = edit->textCursor();
    return {c.selectionStart(), c.selectionEnd()};
}

} // namespace

// The alias goes into the macro because the comma in QPair<int, int> would split its argument.
// Walk needs no line of its own: Qt handles a QList of a known type.
Q_DECLARE_METATYPE(Selection)

class TestFindBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A steady caret: a blink between two grabs of the same screen
        // would tell them apart (a slow or loaded run crosses one).
        QApplication::setCursorFlashTime(0);
    }

    // Qt Test calls a _data slot before the slot of the same name, then runs the latter once per
    // row. Each run builds its own DocFixture, so no row sees the cursor or the document of
    // another.
    void walk_data();
    void walk();
    void noDocumentDoesNothing();
    void emptyFieldDoesNothing();
    void typingSearchesNothing();
    void buttonsSearch();
    void keyboard();
    void walkShowsWhatThePlainRoadShows_data();
    void walkShowsWhatThePlainRoadShows();
    void linesAfterAWalk_data();
    void linesAfterAWalk();
};

// Expected pairs are document positions with the end exclusive: in "a foo b foo c foo" the matches
// are {2, 5}, {8, 11} and {14, 17}.
void TestFindBar::walk_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<Selection>("start");
    QTest::addColumn<Walk>("presses");   // the selection after each press

    const QString three = QStringLiteral("<p>a foo b foo c foo</p>");
    // After the first press the cursor stands behind the only match, at 14, so the second press
    // finds it again only by wrapping to the start.
    QTest::newRow("once: next finds it every time")
        << "<p>Насос в работе</p>" << "работе" << false << Selection(0, 0) << Walk{{8, 14}, {8, 14}, {8, 14}};
    QTest::newRow("once: previous finds it every time")
        << "<p>Насос в работе</p>" << "работе" << true << Selection(0, 0) << Walk{{8, 14}, {8, 14}};
    // The fourth press starts at 17, the end of the text, and has to come round to {2, 5} within
    // that same press.
    QTest::newRow("several: next walks on and wraps once")
        << three << "foo" << false << Selection(0, 0) << Walk{{2, 5}, {8, 11}, {14, 17}, {2, 5}};
    // Nothing lies before position 0, so here the very first press wraps and takes the last match.
    QTest::newRow("several: previous walks back and wraps once")
        << three << "foo" << true << Selection(0, 0) << Walk{{14, 17}, {8, 11}, {2, 5}, {14, 17}};
    // A step forward leaves from the end of the selection, 11, and a step back from its start, 8.
    // Neither may return {8, 11} itself while another match lies that way.
    QTest::newRow("next continues after a selection") << three << "foo" << false << Selection(8, 11) << Walk{{14, 17}};
    QTest::newRow("previous continues before a selection") << three << "foo" << true << Selection(8, 11) << Walk{{2, 5}};
    // A match that ends exactly at the caret counts as lying before it.
    QTest::newRow("previous from the end") << three << "foo" << true << Selection(17, 17) << Walk{{14, 17}};
    QTest::newRow("case ignored") << "<p>Hello WORLD</p>" << "world" << false << Selection(0, 0) << Walk{{6, 11}};
    QTest::newRow("case ignored, Cyrillic") << "<p>ТРАНСФОРМАТОР Т1</p>" << "трансформатор" << false << Selection(0, 0)
                                            << Walk{{0, 13}};
    QTest::newRow("inside words") << "<p>catalog</p>" << "tal" << false << Selection(0, 0) << Walk{{2, 5}};
    // The leading space is part of the needle, so only {1, 5} matches and the second press wraps
    // to it. A trimmed needle would give {2, 5} and then {7, 10}, inside "xfoo".
    QTest::newRow("text not trimmed") << "<p>a foo xfoo</p>" << " foo" << false << Selection(0, 0)
                                      << Walk{{1, 5}, {1, 5}};
    // Paragraph and cell boundaries take positions too: between the first two matches lie 3, 4 and
    // 5, of which "x" fills only one.
    QTest::newRow("across paragraphs and table cells")
        << "<p>foo</p><table><tr><td>x</td><td>foo</td></tr></table><p>foo</p>" << "foo" << false << Selection(0, 0)
        << Walk{{0, 3}, {6, 9}, {11, 14}, {0, 3}};
    // Both the search from the cursor and the one from the other end fail here. The wrap must not
    // leave the cursor at the end it tried from.
    QTest::newRow("absent: the selection stays") << three << "xyz" << false << Selection(2, 5) << Walk{{2, 5}, {2, 5}};
    QTest::newRow("absent backward: the cursor stays") << three << "xyz" << true << Selection(9, 9) << Walk{{9, 9}};
}

void TestFindBar::walk()
{
    QFETCH(QString, html);
    QFETCH(QString, needle);
    QFETCH(bool, backward);
    QFETCH(Selection, start);
    QFETCH(Walk, presses);

    DocFixture f;
    QVERIFY(f.show(html));
    select(f.edit(), start);
    f.view->m_findEdit->setText(needle);

    for (int i = 0; i < presses.size(); ++i) {
        if (backward)
            f.view->OnActPrevClick(false);
        else
            f.view->OnActNextClick(false);
        QCOMPARE(selectionOf(f.edit()), presses.at(i));
        // The positions alone would not show that the needle is what got selected. The rows whose
        // needle is absent skip this check, as their selection is just the one they started with.
        if (f.view->m_document->toPlainText().contains(needle, Qt::CaseInsensitive))
            QCOMPARE(f.edit()->textCursor().selectedText().compare(needle, Qt::CaseInsensitive), 0);
    }
}

// The text goes straight into the edit, so the word is there to be found while m_document stays
// null. A step must cope with the null pointer and must not search the edit's text instead.
void TestFindBar::noDocumentDoesNothing()
{
    DocFixture f;
    f.edit()->insertPlainText(QStringLiteral("набранный текст"));
    select(f.edit(), {0, 0});
    f.view->m_findEdit->setText(QStringLiteral("текст"));
    f.view->OnActNextClick(false);
    f.view->OnActPrevClick(false);
    QCOMPARE(selectionOf(f.edit()), Selection(0, 0));
    QVERIFY(f.view->m_document == nullptr);
}

// Starting from a real selection, {1, 3}, shows a collapsed selection as well as a moved one; a
// caret at 0 would hide the first.
void TestFindBar::emptyFieldDoesNothing()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>a foo b</p>")));
    select(f.edit(), {1, 3});
    f.view->m_findEdit->clear();
    f.view->OnActNextClick(false);
    f.view->OnActPrevClick(false);
    QCOMPARE(selectionOf(f.edit()), Selection(1, 3));
}

void TestFindBar::typingSearchesNothing()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>a foo b</p>")));
    select(f.edit(), {0, 0});
    // Real key events are used, as setText() would bypass the field's key handling. The check of
    // the field's text below proves that they arrived; without it the test would pass with nothing
    // typed.
    QTest::keyClicks(f.view->m_findEdit, QStringLiteral("foo"));
    QTest::keyClick(f.view->m_findEdit, Qt::Key_Return);
    QCOMPARE(f.view->m_findEdit->text(), QStringLiteral("foo"));
    QCOMPARE(selectionOf(f.edit()), Selection(0, 0));
}

void TestFindBar::buttonsSearch()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>a foo b foo</p>")));
    select(f.edit(), {0, 0});
    f.view->m_findEdit->setText(QStringLiteral("foo"));
    // click() goes through the button's signal, so this covers the connections that walk()
    // bypasses by calling the handlers directly.
    f.view->m_findNextButton->click();
    QCOMPARE(selectionOf(f.edit()), Selection(2, 5));
    f.view->m_findNextButton->click();
    QCOMPARE(selectionOf(f.edit()), Selection(8, 11));
    f.view->m_findPrevButton->click();
    QCOMPARE(selectionOf(f.edit()), Selection(2, 5));
}

// Ctrl+F to the find field (its text selected, ready to be typed over),
// F3 / Shift+F3 step from anywhere in the window, Escape back to the report.
void TestFindBar::keyboard()
{
    DocFixture f;
    f.view->show();
    QApplication::setActiveWindow(f.view.get());
    // Focus and window shortcuts depend on an active window, so no key is sent before this wait
    // succeeds.
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    QVERIFY(f.show(QStringLiteral("<p>a foo b foo</p>")));
    QLineEdit* field = f.view->m_findEdit;
    field->setText(QStringLiteral("foo"));
    select(f.edit(), {0, 0});
    f.edit()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.edit()));

    QTest::keyClick(f.edit(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
    QCOMPARE(field->selectedText(), QStringLiteral("foo"));
    QCOMPARE(selectionOf(f.edit()), Selection(0, 0));   // the key itself searches nothing

    QTest::keyClick(field, Qt::Key_F3);
    QTRY_COMPARE(selectionOf(f.edit()), Selection(2, 5));
    QTest::keyClick(field, Qt::Key_F3);
    QTRY_COMPARE(selectionOf(f.edit()), Selection(8, 11));
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE(selectionOf(f.edit()), Selection(2, 5));
    // Stepping leaves the focus in the field, so F3 can be repeated and the text edited without
    // another Ctrl+F.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));

    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.edit()));
    QCOMPARE(field->text(), QStringLiteral("foo"));
    QCOMPARE(selectionOf(f.edit()), Selection(2, 5));   // the found text stays selected

    // F3 from the report too; Return in the field still does nothing.
    QTest::keyClick(f.edit(), Qt::Key_F3);
    QTRY_COMPARE(selectionOf(f.edit()), Selection(8, 11));
    QTest::keyClick(f.edit(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
    QTest::keyClick(field, Qt::Key_Return);
    // An unchanged selection cannot be waited for with QTRY_COMPARE, which would pass at once. The
    // pause gives a late step time to show before the comparison.
    QTest::qWait(50);
    QCOMPARE(selectionOf(f.edit()), Selection(8, 11));
}

// The module's step against the plain road in the same window (find from the
// view's cursor, once more from the other end, setTextCursor): the same
// selection, scroll position and pixels on the screen after n presses.
void TestFindBar::walkShowsWhatThePlainRoadShows_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<bool>("painted");       // each press painted before the next, or all at once
    QTest::addColumn<QList<int>>("steps");   // screens compared after these counts of presses

    QString lines;   // 300 paragraphs, a match in each, every seventh in capitals
    // The word "насос" stands in all 300 lines, and the 43 lines whose number divides by 7 (0, 7
    // ... 294) hold it a second time in capitals, which makes 343 matches.
    for (int i = 0; i < 300; ++i)
        lines += QStringLiteral("<p>Строка %1: насос %2</p>").arg(i).arg(i % 7 ? QStringLiteral("в работе") : QStringLiteral("НАСОС"));
    QString table = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
    // Only rows 0, 50 ... 350 hold the needle, 8 matches in all, so each step jumps 50 rows.
    for (int i = 0; i < 400; ++i) {
        table += QStringLiteral("<tr><td>%1</td><td><a href=\"keylink=ИЗМ.%1\">ИЗМ.%1</a></td><td>%2</td><td>кВт</td></tr>")
                     .arg(i)
                     .arg(i % 50 ? QStringLiteral("норма") : QStringLiteral("Насос подкачки"));
    }
    table += QStringLiteral("</table>");

    QTest::newRow("paragraphs, next: on screen, then scrolled") << lines << false << false << QList<int>{3, 25, 60};
    QTest::newRow("paragraphs, next, each press painted") << lines << false << true << QList<int>{3, 25, 60};
    // Press 343 reaches the last match and press 344 wraps to the first.
    QTest::newRow("paragraphs, next past the last wraps to the top") << lines << false << false << QList<int>{343, 344};
    QTest::newRow("paragraphs, previous from the top wraps to the end") << lines << true << false << QList<int>{1, 30};
    QTest::newRow("paragraphs, previous wraps, each press painted") << lines << true << true << QList<int>{1, 30};
    QTest::newRow("long table, next to far rows") << table << false << false << QList<int>{1, 5};
    QTest::newRow("long table, next to far rows, each press painted") << table << false << true << QList<int>{1, 5};
    // Press 8 reaches row 350, the last match, and press 9 returns to row 0.
    QTest::newRow("long table, next past the last wraps to the top") << table << false << true << QList<int>{8, 9};
    QTest::newRow("long table, previous from the top wraps to the end") << table << true << false << QList<int>{1, 2};
}

void TestFindBar::walkShowsWhatThePlainRoadShows()
{
    QFETCH(QString, html);
    QFETCH(bool, backward);
    QFETCH(bool, painted);
    QFETCH(QList<int>, steps);
    const QString needle = QStringLiteral("насос");

    DocFixture f;
    f.view->resize(700, 400);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    QVERIFY(f.show(html));
    f.view->m_findEdit->setText(needle);
    LinkQTextEdit* edit = f.edit();
    // The grab below takes the whole window, so the viewport's place is needed in window
    // coordinates to cut out the report and leave the toolbar out of the comparison.
    const QRect viewport(edit->viewport()->mapTo(f.view.get(), QPoint(0, 0)), edit->viewport()->size());
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();

    struct Shown {
        Selection selection;
        int anchor;
        QPoint scroll;
        QImage screen;
    };
    // What the window shows after n presses, taken from the screen.
    auto walk = [&](int presses, bool module) {
        // Both roads must leave from the same state, or the second would continue from the first
        // one's last match. The bars are reset after the cursor, because setting the cursor may
        // scroll.
        select(edit, {0, 0});
        edit->verticalScrollBar()->setValue(0);
        edit->horizontalScrollBar()->setValue(0);
        QTest::qWait(20);
        for (int i = 0; i < presses; ++i) {
            if (module) {
                if (backward)
                    f.view->OnActPrevClick(false);
                else
                    f.view->OnActNextClick(false);
            } else {
                QTextCursor match = edit->document()->find(needle, edit->textCursor(), flags);
                // A null cursor means no match in this direction. The second search starts from a
                // moved copy, so the view's own cursor stays put if that fails too.
                if (match.isNull()) {
                    QTextCursor from = edit->textCursor();
                    from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
                    match = edit->document()->find(needle, from, flags);
                }
                if (!match.isNull())
                    edit->setTextCursor(match);
            }
            // Delivers what the press has posted before the next press; otherwise it stays queued
            // until the wait after the loop.
            if (painted)
                QCoreApplication::sendPostedEvents();
        }
        QTest::qWait(20);
        // The picture is read from the screen, not rendered anew from the widget, so an area left
        // unpainted or wrongly scrolled would show in it.
        return Shown{selectionOf(edit), edit->textCursor().anchor(),
                     QPoint(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value()),
                     f.view->screen()->grabWindow(f.view->winId()).copy(viewport).toImage()};
    };
    for (int presses : steps) {
        const Shown byModule = walk(presses, true);
        const Shown byPlainRoad = walk(presses, false);
        // If neither road found anything, both would stay at {0, 0} and every comparison below
        // would pass.
        QVERIFY(byModule.selection.first < byModule.selection.second);
        QCOMPARE(byModule.selection, byPlainRoad.selection);
        QCOMPARE(byModule.anchor, byPlainRoad.anchor);
        QCOMPARE(byModule.scroll, byPlainRoad.scroll);
        // Two failed grabs would compare equal, hence the check for null.
        QVERIFY(!byModule.screen.isNull());
        QCOMPARE(byModule.screen, byPlainRoad.screen);
    }
}

void TestFindBar::linesAfterAWalk_data()
{
    QTest::addColumn<bool>("painted");
    QTest::addColumn<int>("presses");
    QTest::newRow("one press") << true << 1;
    QTest::newRow("presses each painted") << true << 4;
    QTest::newRow("presses faster than the paints") << false << 4;
}

// Up and Down from a match go where they go from the same match set on the
// plain road: the caret keeps the match's place on its line.
void TestFindBar::linesAfterAWalk()
{
    QFETCH(bool, painted);
    QFETCH(int, presses);
    QString html;   // lines of different lengths, the word at different places
    for (int i = 0; i < 12; ++i)
        html += QStringLiteral("<p>%1насос %2</p>").arg(QString(i * 3 % 17, QLatin1Char('x')), QString(i * 5 % 11, QLatin1Char('y')));
    DocFixture f;
    f.view->resize(700, 400);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    QVERIFY(f.show(html));
    LinkQTextEdit* edit = f.edit();
    f.view->m_findEdit->setText(QStringLiteral("насос"));
    // From the middle: a line above and below every match reached.
    const int middle = edit->document()->findBlockByNumber(4).position();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        // Block 4 starts with 12 x, so the first press finds the word in that block and four
        // presses end in block 7 of 0 to 11.
        select(edit, {middle, middle});
        for (int i = 0; i < presses; ++i) {
            f.view->OnActNextClick(false);
            if (painted)
                QCoreApplication::sendPostedEvents();
        }
        // Copied before the key moves the view's cursor, as the plain road below needs the match's
        // own anchor and position.
        const QTextCursor match = edit->textCursor();
        QTest::keyClick(edit, key);
        const int moduleLanded = edit->textCursor().position();
        // Work still queued from the presses is flushed here, so that it cannot disturb the cursor
        // set next.
        QCoreApplication::sendPostedEvents();

        // A fresh cursor carries no horizontal place remembered from the module's steps, which Up
        // and Down would otherwise follow. Anchor and position are set in the match's order to
        // keep its direction.
        QTextCursor plain(edit->document());
        plain.setPosition(match.anchor());
        plain.setPosition(match.position(), QTextCursor::KeepAnchor);
        edit->setTextCursor(plain);
        QTest::keyClick(edit, key);
        QCOMPARE(moduleLanded, edit->textCursor().position());
        // Had the key moved nothing on either road, the comparison above would still hold.
        QVERIFY(moduleLanded != match.position());
    }
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
