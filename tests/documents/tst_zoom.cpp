// The report zooms by Ctrl+wheel and Ctrl++ / Ctrl+- / Ctrl+0 in steps,
// keeps the zoom across loads while the window lives, and a long report
// zoomed is laid out anew on a worker like a resize, ending as the plain
// road's zoom in place does.
#include "CTavKeptLayout.h"
#include "CTavViewHtml.h"
#include "CTavViewZoom.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"

#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>
#include <QtTest>

namespace {

// The paragraph ahead of the table is the first line of the plain text, which stepsAndReset reads
// back. One arg() call fills both places marked %1 with the row number.
QString table(int rows)
{
    QString html = QStringLiteral("<p>Сводка</p><table border=\"1\">");
    for (int i = 0; i < rows; ++i)
        html += QStringLiteral("<tr><td>%1</td><td>Насос подкачки №%1</td></tr>").arg(i);
    return html + QStringLiteral("</table>");
}

// Sends the event straight to the viewport, aimed at its middle. The angle is in eighths of a
// degree, so 120 is one notch of a common mouse wheel. sendEvent returns after the event is
// handled, so the caller can check the result at once.
void wheel(QWidget* viewport, int angle, Qt::KeyboardModifiers mods)
{
    const QPoint at(viewport->width() / 2, viewport->height() / 2);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

// Asks the edit for its document on every call, since a load or a zoom on a worker may put another
// document there.
qreal pointSize(const DocFixture& f)
{
    return f.edit()->document()->defaultFont().pointSizeF();
}

} // namespace

class TestZoom : public QObject {
    Q_OBJECT
private slots:
    void stepsAndReset_data();
    void stepsAndReset();
    void keptAcrossLoadsAndBounded();
    void longReportZoomedOnAWorker();
};

// The percentages are those after a single step from 100. The last row expects 100, as a wheel
// turn without Ctrl must leave the zoom alone.
void TestZoom::stepsAndReset_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("percent");
    QTest::newRow("Ctrl++") << QStringLiteral("Ctrl++") << 110;
    QTest::newRow("Ctrl+=") << QStringLiteral("Ctrl+=") << 110;
    QTest::newRow("Ctrl+Shift+= (+ as a shifted key)") << QStringLiteral("Ctrl+Shift++") << 110;
    QTest::newRow("Ctrl+-") << QStringLiteral("Ctrl+-") << 90;
    QTest::newRow("wheel up with Ctrl") << QStringLiteral("wheel+") << 110;
    QTest::newRow("wheel down with Ctrl") << QStringLiteral("wheel-") << 90;
    QTest::newRow("half notches add up") << QStringLiteral("wheel+half") << 110;
    QTest::newRow("wheel without Ctrl scrolls") << QStringLiteral("wheel plain") << 100;
}

void TestZoom::stepsAndReset()
{
    QFETCH(QString, how);
    QFETCH(int, percent);
    DocFixture f;
    f.view->resize(800, 500);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    QVERIFY(f.show(table(200)));
    auto* zoom = f.view->findChild<CTavViewZoom*>(QStringLiteral("viewZoom"));
    QVERIFY(zoom);
    // Taken after the report is shown and before any zoom, as the base for every later size.
    const qreal normal = pointSize(f);
    f.edit()->setFocus();
    QWidget* viewport = f.edit()->viewport();
    if (how == QLatin1String("Ctrl++"))
        QTest::keyClick(f.edit(), Qt::Key_Plus, Qt::ControlModifier);
    else if (how == QLatin1String("Ctrl+="))
        QTest::keyClick(f.edit(), Qt::Key_Equal, Qt::ControlModifier);
    else if (how == QLatin1String("Ctrl+Shift++"))
        QTest::keyClick(f.edit(), Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    else if (how == QLatin1String("Ctrl+-"))
        QTest::keyClick(f.edit(), Qt::Key_Minus, Qt::ControlModifier);
    else if (how == QLatin1String("wheel+"))
        wheel(viewport, 120, Qt::ControlModifier);
    else if (how == QLatin1String("wheel-"))
        wheel(viewport, -120, Qt::ControlModifier);
    else if (how == QLatin1String("wheel+half")) {
        // Two turns of 60 make one notch of 120: the first alone leaves 100 percent, the second
        // completes the step to 110. The remainder therefore has to be kept between events.
        wheel(viewport, 60, Qt::ControlModifier);
        QCOMPARE(zoom->percent(), 100);
        wheel(viewport, 60, Qt::ControlModifier);
    } else {
        // Turned downwards, because the report starts at its top and only this direction can move
        // the scroll bar.
        wheel(viewport, -120, Qt::NoModifier);
        QVERIFY(f.edit()->verticalScrollBar()->value() > 0);
    }
    QCOMPARE(zoom->percent(), percent);
    // The percentage and the font are checked separately, so a zoom that counts its steps without
    // applying them fails here. At 110 percent a font of 10 points becomes 11.
    QCOMPARE(pointSize(f), normal * percent / 100.0);
    // The text is not touched: zooming is not an edit.
    QCOMPARE(f.viewText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("Сводка"));

    QTest::keyClick(f.edit(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(zoom->percent(), 100);
    QCOMPARE(pointSize(f), normal);
}

void TestZoom::keptAcrossLoadsAndBounded()
{
    DocFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    auto* zoom = f.view->findChild<CTavViewZoom*>(QStringLiteral("viewZoom"));
    QVERIFY(zoom);
    // Nothing shown yet: nothing to zoom.
    QTest::keyClick(f.edit(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(zoom->percent(), 100);

    QVERIFY(f.show(QStringLiteral("<p>Первый</p>"), QStringLiteral("reports/a.html")));
    const qreal normal = pointSize(f);
    // Twenty presses up end at 300 percent, and twenty down from there at 50. That is a drop of
    // 250 in at most twenty steps, so the steps cannot all be the ten points seen next to 100.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(f.edit(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(zoom->percent(), 300);
    QVERIFY(f.show(QStringLiteral("<p>Второй</p>"), QStringLiteral("reports/b.html")));
    QCOMPARE(f.viewText(), QStringLiteral("Второй"));
    // The size is compared with that of the first document before zooming, so this shows that the
    // new document got the zoom on loading, with no key pressed in between.
    QCOMPARE(pointSize(f), normal * 3);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(f.edit(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(zoom->percent(), 50);
    QCOMPARE(pointSize(f), normal / 2);
    // Clearing the view takes the report away but not the zoom: the third document still comes up
    // at half size.
    f.view->ClearHtmlOnClick(false);
    QVERIFY(f.show(QStringLiteral("<p>Третий</p>"), QStringLiteral("reports/c.html")));
    QCOMPARE(pointSize(f), normal / 2);
}

void TestZoom::longReportZoomedOnAWorker()
{
    if (!CTavKeptLayout::available())
        QSKIP("the view lays every document out in place here");
    const QString html = table(6000);
    // The same report on the plain road: every layout in place.
    DocFixture plain;
    QVERIFY(plain.showInWindow(html, QSize(760, 500), DocFixture::PlainRoad));
    DocFixture f;
    QVERIFY(f.showInWindow(html, QSize(760, 500)));

    // The relayout on a worker ends with another document in the edit, so the old pointer is kept
    // to recognise the exchange.
    QTextDocument* shown = f.edit()->document();
    // The counter is shared by all views, so only its growth from here on says anything.
    const int deferred = CTavKeptLayout::deferredRelayouts();
    for (DocFixture* each : {&plain, &f}) {
        // Scrolled to the middle before zooming, so the final comparison also covers where the
        // reader's place ends up; at the top both values would be zero anyway.
        each->edit()->verticalScrollBar()->setValue(each->edit()->verticalScrollBar()->maximum() / 2);
        // Keys reach only the active window; the slot is what they call.
        auto* zoom = each->view->findChild<CTavViewZoom*>(QStringLiteral("viewZoom"));
        QVERIFY(zoom);
        zoom->OnZoomInKey();
        zoom->OnZoomInKey();
    }
    // Without this the comparisons below could pass on a layout made in place, and the worker
    // would go untested.
    QVERIFY(CTavKeptLayout::deferredRelayouts() > deferred);
    // Both conditions are needed: the document must have been exchanged, and the one now shown
    // must not itself be waiting for a further layout after the second zoom step.
    QTRY_VERIFY_WITH_TIMEOUT(f.edit()->document() != shown && !CTavKeptLayout::isDeferring(f.edit()->document()),
                             60000);
    // A layout made in place goes on in steps from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(plain.laidOutWhole() && f.laidOutWhole(), 60000);
    // Compared only after both documents are laid out whole, because the scroll maximum keeps
    // changing until then. The picture at the end catches differences on screen that equal scroll
    // figures would hide.
    QCOMPARE(f.edit()->document()->defaultFont(), plain.edit()->document()->defaultFont());
    QCOMPARE(f.edit()->verticalScrollBar()->maximum(), plain.edit()->verticalScrollBar()->maximum());
    QCOMPARE(f.edit()->verticalScrollBar()->value(), plain.edit()->verticalScrollBar()->value());
    QCOMPARE(f.edit()->viewport()->grab().toImage(), plain.edit()->viewport()->grab().toImage());
}

QTEST_MAIN(TestZoom)
#include "tst_zoom.moc"
