// The picture of a long report's first screen, shown while the rest is
// prepared: where a text may be cut for it, that it is the screen the
// document then shows, and that it goes whenever it would no longer be.

#include "DocFixture.h"
#include "TavSettle.h"

#include <CTavDocumentPreparer.h>
#include <CTavKeptLayout.h>
#include <CTavViewHtml.h>
#include <LinkQTextEdit.h>
#include <TavEarlyScreen.h>

#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCursor>
#include <QtTest>

#include <limits>

namespace {

// One fixed size for all windows, so that the early picture and the later screen wrap their lines
// at the same width.
const QSize kWindowSize(990, 602);

// Paragraphs of a shift log, about 1.2 MB: long enough to get a picture
// and to be prepared well after it.
QString shiftLog(const QString& version, int paragraphs = 4000)
{
    // The version goes into the heading, the first text of the document, and is how the tests tell
    // which report is shown.
    QString html = QStringLiteral("<html><head><style>p { margin-bottom: 6px; }</style></head><body>"
                                  "<h2>Журнал смены %1</h2>")
                       .arg(version);
    for (int i = 0; i < paragraphs; ++i) {
        // The first arg() fills all three places of %1. Paragraph 25 reads "25.", names feeder 25
        // % 24 = 1 and links to ИЗМ.25.
        html += QStringLiteral("<p>%1. Обход фидера %2 выполнен, насос подкачки "
                               "<a href=\"keylink=ИЗМ.%1\">ИЗМ.%1</a> в работе, давление и температура "
                               "в пределах нормы, журнал передан смене.</p>")
                    .arg(i)
                    .arg(i % 24);
    }
    return html + QStringLiteral("</body></html>");
}

// Grabs the picture each time it is shown.
class PictureCatcher : public QObject {
public:
    explicit PictureCatcher(QWidget* early)
        : m_early(early)
    {
        // The widget must exist already: the early screen is found in a new view before any
        // document is loaded.
        early->installEventFilter(this);
    }
    QList<QImage> pictures;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Grabbed at the moment of showing, because the picture is gone again by the time a test
        // that waits for the document gets control back.
        if (watched == m_early && event->type() == QEvent::Show)
            pictures.append(m_early->grab().toImage());
        // The event is passed on, so watching does not change how the widget handles it.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_early;
};

QWidget* earlyScreenOf(const DocFixture& f)
{
    // Null when the editor has no child of that name.
    return f.edit()->findChild<QWidget*>(QStringLiteral("earlyScreen"));
}

bool showWindow(DocFixture& f)
{
    // Sized before it is shown, so the first layout already has the final width.
    f.view->resize(kWindowSize);
    f.view->show();
    return QTest::qWaitForWindowExposed(f.view.get());
}

} // namespace

// The cut tests call tavEarlyCut() on plain strings, without a window; the others drive a whole
// view through DocFixture and watch its early screen widget.
class TestEarlyScreen : public QObject {
    Q_OBJECT

private slots:
    void cut_data();
    void cut();
    void cutOnlyInAShortHead();
    void isTheFirstScreenShownAfter_data();
    void isTheFirstScreenShownAfter();
    void noneWhereTheStartMayChange_data();
    void noneWhereTheStartMayChange();
    void goesWhenItWouldNoLongerBe_data();
    void goesWhenItWouldNoLongerBe();
    void takesTheMouseFromTheDocumentUnder();
};

void TestEarlyScreen::cut_data()
{
    QTest::addColumn<QString>("html");
    // The lowest index at which a cut may fall. The common prefix is 12 characters long, so 13
    // already rules out a block that opens the body.
    QTest::addColumn<int>("minChars");
    QTest::addColumn<QString>("head");   // what is before the cut; null: none

    const QString body = QStringLiteral("<html><body>");
    // The paragraphs start at 12, 22 and 32. With a minimum of 23 the second is too early, and the
    // cut falls at 32.
    QTest::newRow("before the paragraph at the least") << body + "<p>one</p><p>two</p><p>three</p>" << 23
                                                        << body + "<p>one</p><p>two</p>";
    QTest::newRow("a paragraph left open") << body + "<p>one<p>two<p>three" << 19 << body + "<p>one<p>two";
    QTest::newRow("before a table of the body's own")
        << body + "<p>one</p><table><tr><td>x</td></tr></table>" << 20 << body + "<p>one</p>";
    // The paragraphs inside the cell come after the minimum too but are passed over; the first
    // place outside the table is before the last paragraph.
    QTest::newRow("never inside a table")
        << body + "<table><tr><td><p>a</p><p>b</p></td></tr></table><p>after</p>" << 14
        << body + "<table><tr><td><p>a</p><p>b</p></td></tr></table>";
    // Taking the inner closing tag as the end of the outer table would cut before the paragraph b.
    QTest::newRow("nor inside a nested one")
        << body + "<table><tr><td><table><tr><td>a</td></tr></table><p>b</p></td></tr></table><div>c</div>" << 14
        << body + "<table><tr><td><table><tr><td>a</td></tr></table><p>b</p></td></tr></table>";
    // The table is never left, so neither paragraph counts and the answer is -1.
    QTest::newRow("a table never closed") << body + "<table><tr><td>a<p>b</p><p>c</p>" << 14 << QString();
    QTest::newRow("not in the head")
        << "<html><head><style>p { color: red }</style><title>t</title></head><body>x<p>y</p>" << 0
        << "<html><head><style>p { color: red }</style><title>t</title></head><body>x";
    // The paragraph after the script would otherwise qualify; a script in the body rules out a
    // cut.
    QTest::newRow("a script in the body") << body + "<p>a</p><script>if (a<b) x()</script><p>b</p>" << 20
                                          << QString();
    QTest::newRow("a linked style sheet")
        << "<html><head><link rel=\"stylesheet\" href=\"a.css\"></head><body><p>a</p><p>b</p>" << 0 << QString();
    QTest::newRow("an imported style sheet")
        << "<html><head><style>@import url(a.css);</style></head><body><p>a</p><p>b</p>" << 0 << QString();
    // The p inside the comment is at 17, past the minimum, yet the cut falls at 24, after the
    // comment.
    QTest::newRow("a comment skipped") << body + "<!-- <p> --><p>a</p>" << 13 << body + "<!-- <p> -->";
    // The bracket in the quotes does not end the tag: a cut at the quoted p would be at 26, the
    // right one is at 32.
    QTest::newRow("a quoted bracket in a tag")
        << body + "<div title=\"x><p>y\"><p>z</p></div>" << 13 << body + "<div title=\"x><p>y\">";
    QTest::newRow("a bracket of the text") << body + "<p>1 < 2</p><p>3</p>" << 20 << body + "<p>1 < 2</p>";
    QTest::newRow("inline tags do not count") << body + "<p>a <b>b</b> <span>c</span></p>" << 13 << QString();
    // The minimum of 20 is exactly where the closing body tag stands; the paragraph behind it is
    // not used.
    QTest::newRow("the end of the body") << body + "<p>a</p></body><p>b</p>" << 20 << QString();
    QTest::newRow("no body") << QStringLiteral("<p>a</p><p>b</p>") << 0 << QString();
    // A block starts at 20, but its tag has no end, so it is no place to cut.
    QTest::newRow("a tag never closed") << body + "<p>a</p><p title=\"x" << 20 << QString();
}

void TestEarlyScreen::cut()
{
    QFETCH(QString, html);
    QFETCH(int, minChars);
    QFETCH(QString, head);

    // The largest int as upper bound takes the length limit out of these rows;
    // cutOnlyInAShortHead() tests it.
    const int at = tavEarlyCut(html, minChars, std::numeric_limits<int>::max());
    if (head.isNull()) {
        QCOMPARE(at, -1);
        return;
    }
    // A wrong -1 is caught here too: left() with a negative length returns the whole text, which
    // differs from the expected head.
    QCOMPARE(html.left(at), head);
}

// A head worth laying out for the first screen is short: a report whose
// long table comes before its next block gets none.
void TestEarlyScreen::cutOnlyInAShortHead()
{
    QString table = QStringLiteral("<html><body><p>Сводка</p><table>");
    for (int i = 0; i < 2000; ++i)
        table += QStringLiteral("<tr><td>%1</td><td>Насос</td></tr>").arg(i);
    const QString html = table + QStringLiteral("</table><p>Конец отчёта.</p></body></html>");
    const int start = html.indexOf(QStringLiteral("<table>"));
    const int end = html.indexOf(QStringLiteral("<p>Конец"));
    // The minimum lies one past the table's own start, which would otherwise be the cut itself.
    QCOMPARE(tavEarlyCut(html, start + 1, html.size()), end);
    // The upper bound is exclusive: a cut at the bound is refused, and one character more in the
    // next check lets it through.
    QCOMPARE(tavEarlyCut(html, start + 1, end), -1);
    QCOMPARE(tavEarlyCut(html, start + 1, end + 1), end);
}

void TestEarlyScreen::isTheFirstScreenShownAfter_data()
{
    QTest::addColumn<bool>("reload");
    QTest::addColumn<bool>("shownAfter");
    QTest::newRow("launch") << false << false;
    QTest::newRow("launch into a window shown after the call") << false << true;
    QTest::newRow("reload over another report") << true << false;
}

// The picture is the first screen the document shows once it is there:
// the same pixels, at the window's size and at scale 2 alike; the view
// shows it from its top.
void TestEarlyScreen::isTheFirstScreenShownAfter()
{
    if (!CTavKeptLayout::available())
        QSKIP("the view lays every document out itself here: nothing to show early");
    QFETCH(bool, reload);
    QFETCH(bool, shownAfter);

    DocFixture f;
    if (shownAfter) {
        // As a host starts the module, hands it its document, then shows it.
        PictureCatcher catcher(earlyScreenOf(f));
        f.serve("reports", "report.html", shiftLog(QStringLiteral("текущей")));
        f.view->resize(kWindowSize);
        QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/report.html"), false));
        QVERIFY(showWindow(f));
        QVERIFY(f.settled());
        // Only the count is checked in this row: one picture, although the view was not yet
        // visible when the load was called. The pixels are compared in the other rows.
        QCOMPARE(catcher.pictures.size(), 1);
        return;
    }
    QVERIFY(showWindow(f));
    if (reload) {
        QVERIFY(f.show(shiftLog(QStringLiteral("прошлой"), 200), QStringLiteral("before.html")));
        // Scrolled away from the top, so that the later check for 0 shows the new report starting
        // from its beginning.
        f.edit()->verticalScrollBar()->setValue(300);
    }
    // Installed after the earlier report is up, so only pictures of the new one are counted.
    PictureCatcher catcher(earlyScreenOf(f));
    QVERIFY(f.show(shiftLog(QStringLiteral("текущей"))));
    QCOMPARE(catcher.pictures.size(), 1);
    QVERIFY(!earlyScreenOf(f)->isVisible());

    const QImage picture = catcher.pictures.first();
    // The caret (at the start after a launch) is the view's, not the text's.
    f.edit()->clearFocus();
    const QImage screen = f.edit()->viewport()->grab().toImage();
    // The images are compared by device pixel, which makes sense only at the same scale.
    QCOMPARE(picture.devicePixelRatio(), screen.devicePixelRatio());
    // The document's screen, left of where the vertical bar now is (at the
    // launch the viewport had that room too).
    const QRect area(QPoint(0, 0), screen.size().boundedTo(picture.size()));
    // Both are brought to one format without alpha, since images may hold the same colours in
    // different formats.
    const QImage shown = screen.copy(area).convertToFormat(QImage::Format_RGB32);
    const QImage early = picture.copy(area).convertToFormat(QImage::Format_RGB32);
    if (shown != early) {
        // Written only on a mismatch, so the two can be laid side by side.
        shown.save(QDir::temp().filePath(QStringLiteral("tst_earlyscreen-shown.png")));
        early.save(QDir::temp().filePath(QStringLiteral("tst_earlyscreen-early.png")));
    }
    QVERIFY2(shown == early, "the picture differs from the screen shown after it (both saved in the temp dir)");
    QCOMPARE(f.edit()->verticalScrollBar()->value(), 0);
    QVERIFY(f.viewText().startsWith(QStringLiteral("Журнал смены текущей")));
}

void TestEarlyScreen::noneWhereTheStartMayChange_data()
{
    QTest::addColumn<QString>("html");

    QString table = QStringLiteral("<html><body><table border=\"1\">");
    // Long, but with a table as its only block: the sole places to cut would be inside it.
    for (int i = 0; i < 6000; ++i)
        table += QStringLiteral("<tr><td>%1</td><td>Насос подкачки №%1, фидер в работе, замечаний нет</td></tr>")
                     .arg(i);
    table += QStringLiteral("</table></body></html>");
    QTest::newRow("a report that is one table") << table;
    // 100 paragraphs are roughly 30 KB, against 4000 in the reports that do get a picture.
    QTest::newRow("a short text") << shiftLog(QStringLiteral("короткий"), 100);
}

// A table's columns depend on all its rows, so its start may change with
// what follows; a short text is shown soon enough without.
void TestEarlyScreen::noneWhereTheStartMayChange()
{
    QFETCH(QString, html);

    DocFixture f;
    QVERIFY(showWindow(f));
    PictureCatcher catcher(earlyScreenOf(f));
    QVERIFY(f.show(html));
    // Needs no skip where kept layouts are not available, as no picture is expected there either.
    QCOMPARE(catcher.pictures.size(), 0);
}

void TestEarlyScreen::goesWhenItWouldNoLongerBe_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("the window resized") << QStringLiteral("resize");
    QTest::newRow("another report asked for") << QStringLiteral("other");
    QTest::newRow("the view cleared") << QStringLiteral("clear");
}

// The picture stays only while it is the screen to come.
void TestEarlyScreen::goesWhenItWouldNoLongerBe()
{
    if (!CTavKeptLayout::available())
        QSKIP("the view lays every document out itself here: nothing to show early");
    QFETCH(QString, what);

    DocFixture f;
    QVERIFY(showWindow(f));
    QWidget* early = earlyScreenOf(f);
    // Three times the usual length, so that preparing it lasts long enough to act while the
    // picture is up.
    f.serve("reports", "long.html", shiftLog(QStringLiteral("длинный"), 12000));
    f.serve("reports", "other.html", QStringLiteral("<p>Другой отчёт</p>"));
    // The load is started without waiting for the document, unlike show(), after which the picture
    // would already be gone.
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/long.html"), false));
    QTRY_VERIFY(early->isVisible());
    if (what == QLatin1String("resize"))
        f.view->resize(kWindowSize + QSize(120, 40));
    else if (what == QLatin1String("other"))
        QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/other.html"), false));
    else
        f.view->m_preparer->clear();
    // Checked with no wait: the picture must go within the call itself, before events are
    // processed.
    QVERIFY(!early->isVisible());
    QVERIFY(f.settled());
    // Checked again once all is settled, in case late work for the old request brought the picture
    // back.
    QVERIFY(!early->isVisible());
    // A resize drops only the picture and the long report still arrives; another request or a
    // clear drops the report as well.
    if (what == QLatin1String("resize"))
        QVERIFY(f.viewText().startsWith(QStringLiteral("Журнал смены длинный")));
    else if (what == QLatin1String("other"))
        QCOMPARE(f.viewText(), QStringLiteral("Другой отчёт"));
    else
        QVERIFY(f.viewText().isEmpty());
}

// Under the picture is the report shown before: no press, wheel or menu of
// the operator's reaches it.
void TestEarlyScreen::takesTheMouseFromTheDocumentUnder()
{
    if (!CTavKeptLayout::available())
        QSKIP("the view lays every document out itself here: nothing to show early");

    DocFixture f;
    QVERIFY(showWindow(f));
    QVERIFY(f.show(shiftLog(QStringLiteral("прошлой"), 200), QStringLiteral("before.html")));
    LinkQTextEdit* edit = f.edit();
    QTextCursor start(edit->document());
    // With the caret at 0, a click that reached the text in the middle of the editor would move
    // it.
    edit->setTextCursor(start);
    QWidget* early = earlyScreenOf(f);
    f.serve("reports", "long.html", shiftLog(QStringLiteral("длинный"), 12000));
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/long.html"), false));
    QTRY_VERIFY(early->isVisible());

    const QPoint middle = early->rect().center();
    QTest::mouseClick(early, Qt::LeftButton, Qt::NoModifier, middle);
    // An angle of -120 is one notch downwards, which would scroll the report below off its top.
    QWheelEvent wheel(middle, early->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(early, &wheel);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, middle, early->mapToGlobal(middle));
    // sendEvent() delivers at once, so the checks can follow without waiting.
    QApplication::sendEvent(early, &menu);
    QCOMPARE(edit->textCursor().position(), 0);
    QCOMPARE(edit->verticalScrollBar()->value(), 0);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    // Lets the preparation finish before the fixture is destroyed.
    QVERIFY(f.settled());
}

QTEST_MAIN(TestEarlyScreen)
#include "tst_earlyscreen.moc"
