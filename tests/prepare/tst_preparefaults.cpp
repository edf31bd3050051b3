// A preparation that fails anywhere still ends: an allocation of the
// viewer's own code fails, one after the other, on whichever thread makes
// it (the worker that bounds, fills and lays the document out, or the GUI
// thread that hands it over and attaches it), until a request completes
// without one. Each request settles (shown, or failed with its log line),
// nothing stays pending, and the next document is shown as usual.

#include "CTavDocumentPreparer.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"
#include "TavAllocFault.h"
#include "TavSettle.h"

#include <QtTest>

#include <new>

namespace {

QString report(const QString& title, int rows)
{
    // A little of everything the worker does: bounds (a long run), a style
    // sheet, an image resource answered by the document, a table.
    QString html = QStringLiteral("<style>td { padding: 2px }</style><h1>%1</h1><p>%2</p>"
                                  "<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAf"
                                  "FcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\"><table border=\"1\">")
                       .arg(title, QString(1500, QLatin1Char('x')));
    for (int i = 0; i < rows; ++i)
        html += QStringLiteral("<tr><td>%1</td><td><a href=\"keylink=MEAS.%1\">Насос %1</a></td></tr>").arg(i);
    return html + QStringLiteral("</table>");
}

} // namespace

class TestPrepareFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(allocfault::init()); }
    void everyFailureSettles_data();
    void everyFailureSettles();
};

void TestPrepareFaults::everyFailureSettles_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("first document") << false;
    QTest::newRow("replacing a shown document") << true;
}

void TestPrepareFaults::everyFailureSettles()
{
    QFETCH(bool, replacing);
    DocFixture f;
    f.view->resize(800, 600);
    CTavDocumentPreparer* preparer = f.view->m_preparer;
    const QString source = QStringLiteral("CTavViewHtml::LoadServerFile");
    int fired = 0;
    for (int n = 1;; ++n) {
        if (replacing) {
            preparer->show(report(QStringLiteral("Прежняя"), 20), QStringLiteral("old.html"), source);
            QVERIFY(tavWaitOutcome(f.view.get(), CTavDocumentPreparer::Shown, 30000, "the document before"));
        }
        // Counted without allocating: a spy's own allocations would fail too.
        int settled = 0;
        const QMetaObject::Connection counting =
            connect(preparer, &CTavDocumentPreparer::settled, this, [&settled] { ++settled; });
        // Shared by every thread: the worker's allocations count as the GUI's do.
        allocfault::arm(n, allocfault::Scope::AllThreads);
        bool thrown = false;
        try {
            preparer->show(report(QStringLiteral("Сводка"), 20), QStringLiteral("day.html"), source);
        } catch (const std::bad_alloc&) {
            thrown = true;   // before anything was queued
        }
        const bool settledInTime = tavWaitSettled(preparer, 30000, "a request with a failed allocation");
        const bool hit = allocfault::disarm();
        QVERIFY2(settledInTime, qPrintable(QStringLiteral("allocation %1 left the request pending").arg(n)));
        disconnect(counting);
        if (!thrown)
            QVERIFY2(settled == 1,
                     qPrintable(QStringLiteral("allocation %1: %2 settled() for one request").arg(n).arg(settled)));
        // Whatever failed, the window goes on showing documents.
        preparer->show(report(QStringLiteral("Следующая"), 3), QStringLiteral("next.html"), source);
        QVERIFY2(tavWaitOutcome(f.view.get(), CTavDocumentPreparer::Shown, 30000, "the next document"),
                 qPrintable(QStringLiteral("after allocation %1").arg(n)));
        QVERIFY(f.edit()->toPlainText().startsWith(QStringLiteral("Следующая")));
        QCOMPARE(f.edit()->document(), preparer->shownDocument());
        QCOMPARE(f.view->m_document, preparer->shownDocument());
        if (!hit)
            break;
        ++fired;
    }
    // The sweep reached past the queueing into the worker's own steps (the
    // document, its kept layout, its image handler are the viewer's own
    // allocations there; the toolkit's are not counted).
    QVERIFY2(fired >= 6, qPrintable(QString::number(fired)));
}

QTEST_MAIN(TestPrepareFaults)
#include "tst_preparefaults.moc"
