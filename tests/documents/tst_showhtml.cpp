// However the text gets into the view (shown or not yet shown, first load
// or reload, long or short), the view ends laid out at its own width, with
// the scroll bar the document needs, as the plain setHtml/setDocument road
// leaves it.
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

QString table(int rows)
{
    QString html = QStringLiteral("<table border=\"1\">");
    for (int i = 0; i < rows; ++i)
        html += QStringLiteral("<tr><td>%1</td><td><a href=\"keylink=К%1\">К%1</a></td><td>Насос подкачки №%1</td></tr>").arg(i);
    return html + QStringLiteral("</table>");
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

} // namespace

class TestShowHtml : public QObject {
    Q_OBJECT
private slots:
    void endsAsShown_data();
    void endsAsShown();
    void reloadScrollsToTheTop();
};

void TestShowHtml::endsAsShown_data()
{
    QTest::addColumn<bool>("shownFirst");
    QTest::addColumn<int>("before");   // rows of an earlier document, -1 for none
    QTest::addColumn<int>("rows");

    QTest::newRow("shown, short") << true << -1 << 3;
    QTest::newRow("shown, long") << true << -1 << 300;
    QTest::newRow("not yet shown, short") << false << -1 << 3;
    QTest::newRow("not yet shown, long") << false << -1 << 300;
    QTest::newRow("shown, long after short") << true << 3 << 300;
    QTest::newRow("shown, short after long") << true << 300 << 3;
    QTest::newRow("not yet shown, long after long") << false << 300 << 200;
    QTest::newRow("not yet shown, short after long") << false << 300 << 3;
}

void TestShowHtml::endsAsShown()
{
    QFETCH(bool, shownFirst);
    QFETCH(int, before);
    QFETCH(int, rows);

    DocFixture f;
    LinkQTextEdit* edit = f.edit();
    if (shownFirst) {
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    }
    if (before >= 0)
        QVERIFY(f.show(table(before), QStringLiteral("before.html")));
    QVERIFY(f.show(table(rows)));
    QCOMPARE(f.viewText().count(QStringLiteral("Насос")), rows);
    if (!shownFirst) {
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    }
    settle();

    QTextDocument* doc = f.view->m_document;
    QCOMPARE(edit->document(), doc);
    QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(qRound(doc->pageSize().width()), edit->viewport()->width());
    const bool overflows = doc->documentLayout()->documentSize().height() > edit->viewport()->height();
    QCOMPARE(edit->verticalScrollBar()->isVisible(), overflows);
    QCOMPARE(overflows, rows > 10);
    // Laid out for that width, not left over from another.
    std::unique_ptr<QTextDocument> fresh(doc->clone());
    fresh->setPageSize(doc->pageSize());
    QCOMPARE(doc->documentLayout()->documentSize(), fresh->documentLayout()->documentSize());
}

void TestShowHtml::reloadScrollsToTheTop()
{
    DocFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    QVERIFY(f.show(table(300)));
    settle();
    f.edit()->verticalScrollBar()->setValue(f.edit()->verticalScrollBar()->maximum() / 2);
    QVERIFY(f.edit()->verticalScrollBar()->value() > 0);
    QVERIFY(f.show(table(300)));
    settle();
    QCOMPARE(f.edit()->verticalScrollBar()->value(), 0);
}

QTEST_MAIN(TestShowHtml)
#include "tst_showhtml.moc"
