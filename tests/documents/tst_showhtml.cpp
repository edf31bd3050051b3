// However the text gets into the view (shown or not yet shown, first load
// or reload, long or short, a table or flowing text, the document's layout
// kept from its preparation or made again on attaching), the view ends laid
// out at its own width, with the scroll bar the document needs, and with
// the cursor, the scroll value and the first screen the plain
// setHtml/setDocument road leaves.
#include "CTavKeptLayout.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

QString table(int rows, const QString& version = QString())
{
    QString html = QStringLiteral("<p>Сводка %1</p><table border=\"1\">").arg(version);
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
    void endsAsThePlainRoad_data();
    void endsAsThePlainRoad();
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

namespace {

enum Load { FirstLoad, Reload, UpdateEvent, LocalOverServer };
enum Kind { Table, FlowingText };

// A report of paragraphs that wrap, long enough to scroll: no table cell
// bounds its lines.
QString flowingText(const QString& version)
{
    QString html = QStringLiteral("<p>Сводка %1</p>").arg(version);
    for (int i = 0; i < 400; ++i)
        html += QStringLiteral("<p>Запись %1: насос подкачки №%1 переведён в резерв, давление на выходе в норме, "
                               "задвижка открыта, оператор смены уведомлён.</p>")
                    .arg(i);
    return html;
}

QString report(Kind kind, const QString& version)
{
    return kind == Table ? table(300, version) : flowingText(version);
}

// The public road for one row: the view lays the document out on attaching.
class RoadSwitch {
public:
    explicit RoadSwitch(bool kept) { CTavKeptLayout::setEnabled(kept); }
    ~RoadSwitch() { CTavKeptLayout::setEnabled(true); }
    RoadSwitch(const RoadSwitch&) = delete;
    RoadSwitch& operator=(const RoadSwitch&) = delete;
};

// The size the module's view has once its window is shown.
QSize shownViewSize()
{
    static QSize size;
    if (!size.isValid()) {
        DocFixture f;
        f.view->show();
        if (QTest::qWaitForWindowExposed(f.view.get()))
            size = f.edit()->size();
    }
    return size;
}

void showAndWait(QWidget* widget)
{
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
}

// The screen without the text cursor (it blinks only where the focus is).
QImage firstScreen(QTextEdit* edit)
{
    edit->clearFocus();
    settle();
    return edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

void TestShowHtml::endsAsThePlainRoad_data()
{
    QTest::addColumn<int>("load");
    QTest::addColumn<bool>("shownFirst");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("kept");

    const struct {
        Load load;
        const char* name;
    } loads[] = {{FirstLoad, "first load"},
                 {Reload, "reload"},
                 {UpdateEvent, "update event"},
                 {LocalOverServer, "local file over a server document"}};
    const struct {
        Kind kind;
        const char* name;
    } kinds[] = {{Table, "table"}, {FlowingText, "flowing text"}};
    const struct {
        bool kept;
        const char* name;
    } roads[] = {{true, "kept layout"}, {false, "public road"}};
    for (const auto& road : roads) {
        for (const auto& k : kinds) {
            for (const auto& l : loads) {
                for (bool shownFirst : {true, false}) {
                    const QByteArray row = QByteArray(road.name) + ", " + k.name + ", " + l.name
                                           + (shownFirst ? ", window shown before" : ", window shown after");
                    QTest::newRow(row.constData()) << int(l.load) << shownFirst << int(k.kind) << road.kept;
                }
            }
        }
    }
}

// The module against a plain text edit of the same size fed setHtml and
// setDocument, the same documents in the same order, shown at the same
// moment. A shown view that shows a document already is scrolled first.
void TestShowHtml::endsAsThePlainRoad()
{
    QFETCH(int, load);
    QFETCH(bool, shownFirst);
    QFETCH(int, kind);
    QFETCH(bool, kept);
    const QString earlier = report(Kind(kind), QStringLiteral("v1"));
    const QString html = report(Kind(kind), QStringLiteral("v2"));
    const QSize size = shownViewSize();
    QVERIFY(size.isValid());
    const RoadSwitch road(kept);

    QTextEdit plain;
    plain.resize(size);
    QTextDocument plainDoc;
    auto plainLoad = [&](const QString& text) {
        plainDoc.setHtml(text);
        plain.setDocument(&plainDoc);
    };

    DocFixture f;
    LinkQTextEdit* edit = f.edit();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (shownFirst) {
        showAndWait(f.view.get());
        showAndWait(&plain);
        QCOMPARE(edit->size(), size);
    }
    if (load != FirstLoad) {
        QVERIFY(f.show(earlier, QStringLiteral("reports/day.html")));
        plainLoad(earlier);
        if (shownFirst) {
            settle();
            for (QTextEdit* e : {static_cast<QTextEdit*>(edit), &plain})
                e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum() / 2);
            QVERIFY(edit->verticalScrollBar()->value() > 0);
        }
    }

    const int skippedBefore = CTavKeptLayout::skippedRelayouts();
    switch (Load(load)) {
    case FirstLoad:
    case Reload:
        QVERIFY(f.show(html, QStringLiteral("reports/day.html")));
        break;
    case UpdateEvent: {
        f.view->SetSubscriptionButton(true);
        f.serve("reports", "day.html", html);
        MDXCliParam* msg = docEvent(621, "DIR=(reports),FNAME=day.html");
        QCOMPARE(f.view->MessageData(msg), 1);
        MDXPrmFree(msg);
        break;
    }
    case LocalOverServer: {
        const QString path = dir.filePath(QStringLiteral("local.html"));
        QVERIFY(writeFile(path, html.toUtf8()));
        f.view->slot_fileDialogSelected(path);
        break;
    }
    }
    QTRY_VERIFY(f.viewText().startsWith(QStringLiteral("Сводка v2")));
    // Otherwise the result would be the same, only made the slow way.
    if (kept && CTavKeptLayout::available())
        QVERIFY(CTavKeptLayout::skippedRelayouts() > skippedBefore);
    plainLoad(html);

    if (!shownFirst) {
        showAndWait(f.view.get());
        showAndWait(&plain);
    }
    // A long text of paragraphs is laid out lazily, its height estimated
    // until then (a table is laid out whole): the end state is compared.
    for (QTextEdit* e : {static_cast<QTextEdit*>(edit), &plain})
        e->document()->documentLayout()->documentSize();
    settle();
    QCOMPARE(edit->size(), plain.size());
    QCOMPARE(edit->toPlainText(), plain.toPlainText());
    QCOMPARE(edit->textCursor().position(), plain.textCursor().position());
    QCOMPARE(edit->textCursor().anchor(), plain.textCursor().anchor());
    QCOMPARE(edit->verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
    QCOMPARE(edit->verticalScrollBar()->value(), plain.verticalScrollBar()->value());
    QCOMPARE(edit->horizontalScrollBar()->value(), plain.horizontalScrollBar()->value());
    QCOMPARE(firstScreen(edit), firstScreen(&plain));
}

QTEST_MAIN(TestShowHtml)
#include "tst_showhtml.moc"
