// The find bar's search: one step per press, case-insensitive, with one
// wrap-around to the other end of the document.
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"

#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <QtTest>

namespace {

using Selection = QPair<int, int>;   // anchor, position
using Walk = QList<Selection>;

void select(LinkQTextEdit* edit, Selection s)
{
    QTextCursor c(edit->document());
    c.setPosition(s.first);
    c.setPosition(s.second, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

Selection selectionOf(LinkQTextEdit* edit)
{
    const QTextCursor c = edit->textCursor();
    return {c.selectionStart(), c.selectionEnd()};
}

} // namespace

Q_DECLARE_METATYPE(Selection)

class TestFindBar : public QObject {
    Q_OBJECT
private slots:
    void walk_data();
    void walk();
    void noDocumentDoesNothing();
    void emptyFieldDoesNothing();
    void typingSearchesNothing();
    void buttonsSearch();
    void walkShowsWhatTheToolkitShows();
};

void TestFindBar::walk_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<Selection>("start");
    QTest::addColumn<Walk>("presses");   // the selection after each press

    const QString three = QStringLiteral("<p>a foo b foo c foo</p>");
    QTest::newRow("once: next finds it every time")
        << "<p>Насос в работе</p>" << "работе" << false << Selection(0, 0) << Walk{{8, 14}, {8, 14}, {8, 14}};
    QTest::newRow("once: previous finds it every time")
        << "<p>Насос в работе</p>" << "работе" << true << Selection(0, 0) << Walk{{8, 14}, {8, 14}};
    QTest::newRow("several: next walks on and wraps once")
        << three << "foo" << false << Selection(0, 0) << Walk{{2, 5}, {8, 11}, {14, 17}, {2, 5}};
    QTest::newRow("several: previous walks back and wraps once")
        << three << "foo" << true << Selection(0, 0) << Walk{{14, 17}, {8, 11}, {2, 5}, {14, 17}};
    QTest::newRow("next continues after a selection") << three << "foo" << false << Selection(8, 11) << Walk{{14, 17}};
    QTest::newRow("previous continues before a selection") << three << "foo" << true << Selection(8, 11) << Walk{{2, 5}};
    QTest::newRow("previous from the end") << three << "foo" << true << Selection(17, 17) << Walk{{14, 17}};
    QTest::newRow("case ignored") << "<p>Hello WORLD</p>" << "world" << false << Selection(0, 0) << Walk{{6, 11}};
    QTest::newRow("case ignored, Cyrillic") << "<p>ТРАНСФОРМАТОР Т1</p>" << "трансформатор" << false << Selection(0, 0)
                                            << Walk{{0, 13}};
    QTest::newRow("inside words") << "<p>catalog</p>" << "tal" << false << Selection(0, 0) << Walk{{2, 5}};
    QTest::newRow("text not trimmed") << "<p>a foo xfoo</p>" << " foo" << false << Selection(0, 0)
                                      << Walk{{1, 5}, {1, 5}};
    QTest::newRow("across paragraphs and table cells")
        << "<p>foo</p><table><tr><td>x</td><td>foo</td></tr></table><p>foo</p>" << "foo" << false << Selection(0, 0)
        << Walk{{0, 3}, {6, 9}, {11, 14}, {0, 3}};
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
        if (f.view->m_document->toPlainText().contains(needle, Qt::CaseInsensitive))
            QCOMPARE(f.edit()->textCursor().selectedText().compare(needle, Qt::CaseInsensitive), 0);
    }
}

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
    f.view->m_findNextButton->click();
    QCOMPARE(selectionOf(f.edit()), Selection(2, 5));
    f.view->m_findNextButton->click();
    QCOMPARE(selectionOf(f.edit()), Selection(8, 11));
    f.view->m_findPrevButton->click();
    QCOMPARE(selectionOf(f.edit()), Selection(2, 5));
}

// The module's step against the toolkit's own find-and-select in the same
// window: the same selection, scroll position and pixels on the screen.
void TestFindBar::walkShowsWhatTheToolkitShows()
{
    QString html;
    for (int i = 0; i < 300; ++i)
        html += QStringLiteral("<p>Строка %1: насос %2</p>").arg(i).arg(i % 7 ? QStringLiteral("в работе") : QStringLiteral("НАСОС"));
    DocFixture f;
    f.view->resize(700, 400);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    QVERIFY(f.show(html));
    f.view->m_findEdit->setText(QStringLiteral("насос"));
    LinkQTextEdit* edit = f.edit();
    const QRect viewport(edit->viewport()->mapTo(f.view.get(), QPoint(0, 0)), edit->viewport()->size());

    // What the window shows after n steps, taken from the screen.
    auto walk = [&](int steps, bool module) {
        select(edit, {0, 0});
        edit->verticalScrollBar()->setValue(0);
        QTest::qWait(20);
        for (int i = 0; i < steps; ++i) {
            if (module)
                f.view->OnActNextClick(false);
            else
                edit->setTextCursor(edit->document()->find(QStringLiteral("насос"), edit->textCursor()));
        }
        QTest::qWait(20);
        return f.view->screen()->grabWindow(f.view->winId()).copy(viewport).toImage();
    };
    for (int steps : {3, 25, 60}) {
        const QImage byModule = walk(steps, true);
        const Selection moduleSelection = selectionOf(edit);
        const int moduleScroll = edit->verticalScrollBar()->value();
        const QImage byToolkit = walk(steps, false);
        QCOMPARE(moduleSelection, selectionOf(edit));
        QCOMPARE(moduleScroll, edit->verticalScrollBar()->value());
        QVERIFY(steps < 25 || moduleScroll > 0);
        QVERIFY(!byModule.isNull());
        QCOMPARE(byModule, byToolkit);
    }
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
