// The application ends while a long report is laid out on a worker: the
// end does not wait for that layout. The worker stops inside it, at its
// next question to its paint device, and the application's end goes on.
// Its own program: the workers take no more tasks after this.
#include "CTavDocumentPreparer.h"
#include "CTavDocumentSign.h"
#include "CTavKeptLayout.h"
#include "CTavPrepareWorker.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"

#include <QtTest>

class TestPrepareQuit : public QObject {
    Q_OBJECT
private slots:
    void endDuringLayoutDoesNotWaitForIt();
};

void TestPrepareQuit::endDuringLayoutDoesNotWaitForIt()
{
    if (!CTavKeptLayout::available())
        QSKIP("the view lays every document out in place here");
    DocFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    QString html = QStringLiteral("<table border=\"1\">");
    for (int i = 0; i < 30000; ++i)
        html += QStringLiteral("<tr><td>%1</td><td>Насос подкачки №%1</td></tr>").arg(i);
    html += QStringLiteral("</table>");
    f.serve("reports", "long.html", html);
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/long.html"), false));
    auto* sign = f.edit()->findChild<CTavDocumentSign*>(QStringLiteral("documentSign"));
    QVERIFY(sign);
    QTRY_VERIFY_WITH_TIMEOUT(sign->text().contains(QStringLiteral("раскладка")), 120000);

    // What the application's post routine calls.
    CTavPrepareWorker::close();
    QCOMPARE(CTavPrepareWorker::parkedWorkers(), 1);
    QVERIFY(f.view->m_preparer->isPending());
}

QTEST_MAIN(TestPrepareQuit)
#include "tst_preparequit.moc"
