// Print preview: nothing before the first document; with one, a preview of
// a copy that leaves the view as it was and keeps nothing afterwards, and
// whose pages are those the toolkit's own print gives.
#include "CTavHtmlDocument.h"
#include "CTavPrintSnapshot.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "FifoWatchdog.h"
#include "LinkQTextEdit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QPrinter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Closes the preview dialog once it is up, noting what it showed; a call
// inside the dialog's modal loop (before closing) can act meanwhile.
class PreviewCloser : public QObject {
public:
    explicit PreviewCloser(std::function<void()> meanwhile = {})
        : m_meanwhile(std::move(meanwhile))
    {
        connect(&m_timer, &QTimer::timeout, this, &PreviewCloser::poll);
        m_timer.start(10);
    }

    int dialogs = 0;
    int pages = -1;
    bool hadParent = false;
    QPointer<QPrintPreviewDialog> last;

private:
    void poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog == last)
                continue;
            auto* preview = dialog->findChild<QPrintPreviewWidget*>();
            if (!preview || preview->pageCount() == 0)
                return;   // not painted yet
            ++dialogs;
            last = dialog;
            pages = preview->pageCount();
            hadParent = dialog->parentWidget() != nullptr;
            if (m_meanwhile)
                m_meanwhile();
            dialog->reject();
            return;
        }
    }

    std::function<void()> m_meanwhile;
    QTimer m_timer;
};

// The pages a preview shows when paint prints on its printer, as images
// of the preview's own painting at zoom (one page at a time).
QVector<QImage> previewPages(const std::function<void(QPrinter*)>& paint, qreal zoom)
{
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewWidget preview(&printer);
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, paint);
    preview.setViewMode(QPrintPreviewWidget::SinglePageView);
    preview.resize(QSize(900, 1200) * zoom);
    preview.show();
    if (!QTest::qWaitForWindowExposed(&preview))
        return {};
    preview.setZoomFactor(zoom);
    auto* view = preview.findChild<QGraphicsView*>();
    QVector<QImage> pages;
    for (int page = 1; view && page <= preview.pageCount(); ++page) {
        preview.setCurrentPage(page);
        QCoreApplication::processEvents();
        pages << view->viewport()->grab().toImage();
    }
    return pages;
}

QString tableReport(int rows)
{
    QString html = QStringLiteral("<p>Сводка за смену</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">"
                                  "<thead><tr><th>№</th><th>Объект</th><th>Значение</th></tr></thead>");
    for (int i = 0; i < rows; ++i)
        html += QStringLiteral("<tr><td>%1</td><td><a href=\"keylink=ИЗМ.%1\">ИЗМ.%1</a></td>"
                               "<td bgcolor=\"#e0f0e0\"><s>%2</s> <i>кВт</i></td></tr>")
                    .arg(i)
                    .arg(i * 0.25);
    return html + QStringLiteral("</table><p>Конец отчёта.</p>");
}

QString flowingText(int paragraphs)
{
    QString html;
    for (int i = 0; i < paragraphs; ++i)
        html += QStringLiteral("<p align=\"justify\">%1. Обход фидера выполнен, насос <a href=\"keylink=ИЗМ.%1\">ИЗМ.%1</a> "
                               "в работе, <b>давление</b> и <u>температура</u> в пределах нормы, журнал передан "
                               "следующей смене.</p>")
                    .arg(i);
    return html;
}

QString sampleReport(const QString& name)
{
    QFile file(QDir(QStringLiteral(TAV_SAMPLE_REPORTS)).filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestPrintPreview : public QObject {
    Q_OBJECT
private slots:
    void beforeAnyDocumentNothingHappens();
    void previewLeavesViewUnchanged();
    void previewAfterClearShowsAnEmptyPage();
    void previewOpensNothingTheDocumentNames();
    void pagesAreThoseOfTheToolkitsPrint_data();
    void pagesAreThoseOfTheToolkitsPrint();
    void documentReplacedDuringPreviewLeavesItsPages();
};

void TestPrintPreview::beforeAnyDocumentNothingHappens()
{
    DocFixture f;
    f.edit()->insertPlainText(QStringLiteral("набранный текст"));
    PreviewCloser closer;
    f.view->m_printButton->click();
    f.view->OnPrintPreviewClick(false);
    QTest::qWait(50);
    QCOMPARE(closer.dialogs, 0);
    QVERIFY(f.view->m_document == nullptr);
}

void TestPrintPreview::previewLeavesViewUnchanged()
{
    DocFixture f;
    QString html;
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<p>Фидер %1: нагрузка %2 А</p>").arg(i).arg(i * 3);
    QVERIFY(f.show(html));
    QTextCursor typed(f.view->m_document);
    typed.movePosition(QTextCursor::End);
    typed.insertText(QStringLiteral(" примечание"));
    QTextCursor cursor = f.edit()->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    f.edit()->setTextCursor(cursor);
    const QString before = f.edit()->toHtml();
    QPointer<QTextDocument> doc = f.view->m_document;
    const int revision = doc->revision();
    const int documents = f.view->findChildren<QTextDocument*>().size();

    PreviewCloser closer;
    f.view->OnPrintPreviewClick(false);

    QCOMPARE(closer.dialogs, 1);
    QVERIFY(closer.pages >= 2);
    QVERIFY(!closer.hadParent);
    QTRY_VERIFY(!closer.last);   // deleted once closed
    QCOMPARE(f.view->m_document, doc.data());
    QCOMPARE(f.edit()->document(), doc.data());
    QCOMPARE(doc->revision(), revision);
    QCOMPARE(f.edit()->toHtml(), before);
    QCOMPARE(f.edit()->textCursor().selectionStart(), 5);
    QCOMPARE(f.edit()->textCursor().selectionEnd(), 9);
    QCOMPARE(f.view->findChildren<QTextDocument*>().size(), documents);   // nothing of the preview stays
}

void TestPrintPreview::previewAfterClearShowsAnEmptyPage()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Отчёт</p>")));
    f.view->ClearHtmlOnClick(false);
    PreviewCloser closer;
    f.view->m_printButton->click();
    QCOMPARE(closer.dialogs, 1);
    QCOMPARE(closer.pages, 1);
}

void TestPrintPreview::previewOpensNothingTheDocumentNames()
{
    QTemporaryDir dir;
    FifoWatchdog fifo(dir.filePath(QStringLiteral("pipe")));
    QVERIFY(fifo.created());
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Схема</p><img src=\"%1\"><img src=\"/dev/zero\"><img src=\"%2\">")
                       .arg(fifo.path(), dir.path())));

    fifo.arm();
    PreviewCloser closer([&] { QVERIFY(!fifo.hasReader()); });
    f.view->OnPrintPreviewClick(false);
    fifo.disarm();
    QVERIFY(!fifo.fired());
    QCOMPARE(closer.dialogs, 1);
}

void TestPrintPreview::pagesAreThoseOfTheToolkitsPrint_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("minPages");
    QTest::newRow("short") << QStringLiteral("<p>Отчёт <a href=\"keylink=А.1\">А.1</a></p>") << 1.0 << 1;
    QTest::newRow("table over pages") << tableReport(120) << 1.0 << 3;
    QTest::newRow("table over pages, zoomed") << tableReport(60) << 2.0 << 2;
    QTest::newRow("flowing text") << flowingText(60) << 1.0 << 2;
    QTest::newRow("sample: equipment") << sampleReport(QStringLiteral("equipment.html")) << 1.0 << 1;
    QTest::newRow("sample: dms results") << sampleReport(QStringLiteral("dms-results.html")) << 1.0 << 1;
}

void TestPrintPreview::pagesAreThoseOfTheToolkitsPrint()
{
    QFETCH(QString, html);
    QFETCH(qreal, zoom);
    QFETCH(int, minPages);
    QVERIFY(!html.isEmpty());
    DocFixture f;
    QVERIFY(f.show(html));
    // Each road prints a copy of its own: the module's lays its copy out on
    // the printer's pages, which the toolkit's print would take for pages
    // of the document's own.
    CTavPrintSnapshot ours(f.view->m_document);
    CTavPrintSnapshot theirs(f.view->m_document);
    const QVector<QImage> expected = previewPages([&](QPrinter* p) { theirs.QTextDocument::print(p); }, zoom);
    const QVector<QImage> actual = previewPages([&](QPrinter* p) { ours.print(p); }, zoom);
    QVERIFY(expected.size() >= minPages);
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        if (actual.at(i) != expected.at(i)) {
            actual.at(i).save(QDir::temp().filePath(QStringLiteral("printpreview-actual.png")));
            expected.at(i).save(QDir::temp().filePath(QStringLiteral("printpreview-expected.png")));
            QFAIL(qPrintable(QStringLiteral("page %1 differs").arg(i + 1)));
        }
    }
}

void TestPrintPreview::documentReplacedDuringPreviewLeavesItsPages()
{
    DocFixture f;
    QVERIFY(f.show(tableReport(60)));
    int pagesAfterReplacing = -1;
    PreviewCloser closer([&] {
        QVERIFY(f.show(QStringLiteral("<p>Новый отчёт</p>"), QStringLiteral("other.html")));
        // The preview asks for its pages again (as after a change of the page setup).
        auto* preview = closer.last->findChild<QPrintPreviewWidget*>();
        preview->updatePreview();
        pagesAfterReplacing = preview->pageCount();
    });
    f.view->OnPrintPreviewClick(false);
    QCOMPARE(closer.dialogs, 1);
    QVERIFY(closer.pages >= 2);
    QCOMPARE(pagesAfterReplacing, closer.pages);
    QCOMPARE(f.viewText(), QStringLiteral("Новый отчёт"));
}

QTEST_MAIN(TestPrintPreview)
#include "tst_printpreview.moc"
