// Print preview: nothing before the first document; with one, a preview of
// a copy that leaves the view as it was and keeps nothing afterwards, and
// whose pages are those the toolkit's own print gives.
#include "CTavHtmlDocument.h"
#include "CTavDocumentPreparer.h"
#include "CTavPageCullDevice.h"
#include "CTavPrintPages.h"
#include "CTavPrintSnapshot.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "FifoWatchdog.h"
#include "LinkQTextEdit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QGraphicsView>
#include <QPainter>
#include <QPrinter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Closes the preview dialog once it is up, noting what it showed; a call
// inside the dialog's modal loop (before closing) can act meanwhile.
class PreviewCloser : public QObject {
public:
    // Has to exist before the preview is opened: the preview blocks in its own modal loop, and it
    // is this timer, firing inside that loop, that ends it.
    explicit PreviewCloser(std::function<void()> meanwhile = {})
        : m_meanwhile(std::move(meanwhile))
    {
        connect(&m_timer, &QTimer::timeout, this, &PreviewCloser::poll);
        m_timer.start(10);
    }

    int dialogs = 0;
    // Stays -1 if no dialog was seen, which no real page count can equal.
    int pages = -1;
    bool hadParent = false;
    // Becomes null when the dialog is deleted, which lets a test check that the preview is gone.
    // It also keeps a dialog already handled from being counted again.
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
            // Set before the callback runs, since the callback may use it and may process events:
            // a poll nested in those would find the same dialog and has to pass over it.
            last = dialog;
            pages = preview->pageCount();
            hadParent = dialog->parentWidget() != nullptr;
            // Runs while the dialog is open and its pages are there, the only moment when a test
            // can act during a preview.
            if (m_meanwhile)
                m_meanwhile();
            // Ends the modal loop, so the call that opened the preview returns to the test. The
            // widget list was taken before this, so the loop is left at once.
            dialog->reject();
            return;
        }
    }

    std::function<void()> m_meanwhile;
    QTimer m_timer;
};

// The pages a preview shows when paint prints on its printer, as images
// of the preview's own painting at zoom (one page at a time).
QVector<QImage> previewPages(const std::function<void(QPrinter*)>& paint, qreal zoom, int fromPage = 0, int toPage = 0)
{
    // A range of 0 to 0 is the printer's way of saying the whole document.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setFromTo(fromPage, toPage);
    QPrintPreviewWidget preview(&printer);
    // Connected before show(), because the widget asks for its pages when it is first shown.
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, paint);
    preview.setViewMode(QPrintPreviewWidget::SinglePageView);
    // The window grows with the zoom, 900 by 1200 at 1.0 and 1800 by 2400 at 2.0, so the enlarged
    // page is not cut down to the smaller window.
    preview.resize(QSize(900, 1200) * zoom);
    preview.show();
    // A window that never appears gives no images. The tests check for a minimum of pages, so this
    // shows as a failure and not as two equal empty lists.
    if (!QTest::qWaitForWindowExposed(&preview))
        return {};
    preview.setZoomFactor(zoom);
    // The pages are drawn in a graphics view inside the widget. Grabbing only its viewport leaves
    // out frames and scroll bars; if the view is not found, no page is returned.
    auto* view = preview.findChild<QGraphicsView*>();
    QVector<QImage> pages;
    for (int page = 1; view && page <= preview.pageCount(); ++page) {
        preview.setCurrentPage(page);
        QCoreApplication::processEvents();
        pages << view->viewport()->grab().toImage();
    }
    return pages;
}

// Each row carries a key link, a coloured cell, and struck-out and italic text; row 3 has the link
// ИЗМ.3 and the value 0.75. The head is marked as such, so a table over several pages can repeat
// it.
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

// Gives an empty string if the sample cannot be read; the tests using it reject empty HTML, so a
// lost sample fails and does not pass as a blank page.
QString sampleReport(const QString& name)
{
    QFile file(QDir(QStringLiteral(TAV_SAMPLE_REPORTS)).filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Tests that use a view build a DocFixture of their own, so no document or selection carries over
// from one to the next.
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
    void workerPagesAreThoseOfThePlainRoad_data();
    void workerPagesAreThoseOfThePlainRoad();
    void cancelWhilePagesAreMadeClosesThePreview();
    void printerGetsThePagesOfThePlainRoad_data();
    void printerGetsThePagesOfThePlainRoad();
    void cullDevicePaintsWhatShowsOnThePage_data();
    void cullDevicePaintsWhatShowsOnThePage();
};

void TestPrintPreview::beforeAnyDocumentNothingHappens()
{
    DocFixture f;
    // Text typed into the edit is not yet a document of the view: m_document stays null, and that
    // is what keeps the preview shut.
    f.edit()->insertPlainText(QStringLiteral("набранный текст"));
    PreviewCloser closer;
    f.view->m_printButton->click();
    f.view->OnPrintPreviewClick(false);
    // Time for about five polls of the closer, so a dialog opened with a delay would still be
    // counted.
    QTest::qWait(50);
    QCOMPARE(closer.dialogs, 0);
    QVERIFY(f.view->m_document == nullptr);
}

// The typed text and the selection from 5 to 9 are things a preview working on the shown document
// itself could disturb. They are recorded just before and compared just after.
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
    // The revision rises with each change of the document, so it also reveals an edit that was
    // undone again and left the HTML equal.
    const int revision = doc->revision();
    // A copy left behind as a child of the view would raise this count.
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

// A cleared view still has a document, only an empty one, so the preview opens with one blank
// page, unlike the view that never had any.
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
    // The images name a pipe, an endless device and a directory: reading the first could block,
    // reading the second would not end.
    QVERIFY(f.show(QStringLiteral("<p>Схема</p><img src=\"%1\"><img src=\"/dev/zero\"><img src=\"%2\">")
                       .arg(fifo.path(), dir.path())));

    fifo.arm();
    // A failed check here leaves only the callback and is still recorded, so the dialog is closed
    // in either case and the test cannot hang in it.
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
    QTest::addColumn<int>("fromPage");
    QTest::addColumn<int>("toPage");
    QTest::newRow("short") << QStringLiteral("<p>Отчёт <a href=\"keylink=А.1\">А.1</a></p>") << 1.0 << 1 << 0 << 0;
    QTest::newRow("table over pages") << tableReport(120) << 1.0 << 3 << 0 << 0;
    QTest::newRow("table over pages, zoomed") << tableReport(60) << 2.0 << 2 << 0 << 0;
    // The same 120 rows as above, but only pages 2 and 3 are asked for, hence a minimum of two and
    // not three.
    QTest::newRow("table, pages 2 to 3 of it") << tableReport(120) << 1.0 << 2 << 2 << 3;
    QTest::newRow("flowing text") << flowingText(60) << 1.0 << 2 << 0 << 0;
    QTest::newRow("sample: equipment") << sampleReport(QStringLiteral("equipment.html")) << 1.0 << 1 << 0 << 0;
    QTest::newRow("sample: dms results") << sampleReport(QStringLiteral("dms-results.html")) << 1.0 << 1 << 0 << 0;
}

void TestPrintPreview::pagesAreThoseOfTheToolkitsPrint()
{
    QFETCH(QString, html);
    QFETCH(qreal, zoom);
    QFETCH(int, minPages);
    QFETCH(int, fromPage);
    QFETCH(int, toPage);
    QVERIFY(!html.isEmpty());
    DocFixture f;
    QVERIFY(f.show(html));
    // Each road prints a copy of its own: the module's lays its copy out on
    // the printer's pages, which the toolkit's print would take for pages
    // of the document's own.
    CTavPrintSnapshot ours(f.view->m_document);
    CTavPrintSnapshot theirs(f.view->m_document);
    // The qualified name picks the toolkit's own print; an unqualified call would take the one
    // CTavPrintSnapshot provides, and the test would compare it with itself.
    const QVector<QImage> expected
        = previewPages([&](QPrinter* p) { theirs.QTextDocument::print(p); }, zoom, fromPage, toPage);
    const QVector<QImage> actual = previewPages([&](QPrinter* p) { ours.print(p); }, zoom, fromPage, toPage);
    // Guards against a hollow success: two empty or one-page results could be equal without
    // showing how pages are broken.
    QVERIFY(expected.size() >= minPages);
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // The images must agree in each pixel. At the first difference both are stored in the
        // temporary directory, and the page is reported counting from 1.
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
    // The callback uses closer itself, which works because it runs only from the timer, when
    // closer is complete and has already noted the dialog in last.
    PreviewCloser closer([&] {
        QVERIFY(f.show(QStringLiteral("<p>Новый отчёт</p>"), QStringLiteral("other.html")));
        // The preview asks for its pages again (as after a change of the page setup).
        auto* preview = closer.last->findChild<QPrintPreviewWidget*>();
        // Makes the widget request its pages anew. The new report is a single paragraph, so an
        // unchanged count of at least two pages shows that the preview still paints the earlier
        // document.
        preview->updatePreview();
        pagesAfterReplacing = preview->pageCount();
    });
    f.view->OnPrintPreviewClick(false);
    QCOMPARE(closer.dialogs, 1);
    QVERIFY(closer.pages >= 2);
    QCOMPARE(pagesAfterReplacing, closer.pages);
    QCOMPARE(f.viewText(), QStringLiteral("Новый отчёт"));
}

void TestPrintPreview::workerPagesAreThoseOfThePlainRoad_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("fromPage");
    QTest::addColumn<int>("toPage");
    QTest::newRow("table, from its text") << tableReport(120) << false << 1.0 << 0 << 0;
    QTest::newRow("table, typed into: a copy") << tableReport(120) << true << 1.0 << 0 << 0;
    QTest::newRow("table, zoomed") << tableReport(60) << false << 2.0 << 0 << 0;
    QTest::newRow("table, pages 2 to 3 of it") << tableReport(120) << false << 1.0 << 2 << 3;
    // More pages than the worker records in one pass.
    QTest::newRow("table over bands of pages") << tableReport(1400) << false << 1.0 << 0 << 0;
    QTest::newRow("flowing text") << flowingText(60) << false << 1.0 << 0 << 0;
    QTest::newRow("flowing text over bands of pages") << flowingText(1200) << false << 1.0 << 0 << 0;
    QTest::newRow("sample: equipment") << sampleReport(QStringLiteral("equipment.html")) << false << 1.0 << 0 << 0;
}

// The pages laid out and recorded on the worker, handed to the preview, are
// the pixels of the plain road: the toolkit's print of a copy made here.
void TestPrintPreview::workerPagesAreThoseOfThePlainRoad()
{
    QFETCH(QString, html);
    QFETCH(bool, typed);
    QFETCH(qreal, zoom);
    QFETCH(int, fromPage);
    QFETCH(int, toPage);
    QVERIFY(!html.isEmpty());
    DocFixture f;
    QVERIFY(f.show(html));
    QTextDocument* shown = f.view->m_document;
    // A document as its text made it (nothing typed: nothing to undo) is
    // made again from the text.
    QVERIFY(!shown->isUndoAvailable() && !shown->isRedoAvailable());
    // Once something is typed, the source text no longer describes the document.
    if (typed) {
        QTextCursor cursor(shown);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral(" примечание смены"));
        QVERIFY(shown->isUndoAvailable());
    }
    CTavPrintSnapshot plain(shown);
    // An empty text leaves only the shown document to make the pages from; the HTML is passed only
    // in the rows where it still matches what is shown.
    CTavPrintPages pages(shown, typed ? QString() : html);
    const QVector<QImage> expected
        = previewPages([&](QPrinter* p) { plain.QTextDocument::print(p); }, zoom, fromPage, toPage);
    // paint() has to report success every time the preview asks for its pages, not just produce
    // the right images.
    const QVector<QImage> actual = previewPages([&](QPrinter* p) { QVERIFY(pages.paint(p, nullptr)); }, zoom, fromPage, toPage);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        if (actual.at(i) != expected.at(i)) {
            actual.at(i).save(QDir::temp().filePath(QStringLiteral("printpreview-worker-actual.png")));
            expected.at(i).save(QDir::temp().filePath(QStringLiteral("printpreview-worker-expected.png")));
            QFAIL(qPrintable(QStringLiteral("page %1 differs").arg(i + 1)));
        }
    }
}

// Cancel on the progress of a long report's pages: the preview does not
// open, the view is as it was, and the next preview opens as usual.
void TestPrintPreview::cancelWhilePagesAreMadeClosesThePreview()
{
    DocFixture f;
    // Long enough that the progress is up when the canceller looks for it; the check of cancelled
    // below fails if it never was.
    QVERIFY(f.show(tableReport(3000)));
    QPointer<QTextDocument> doc = f.view->m_document;
    const int revision = doc->revision();
    const int documents = f.view->findChildren<QTextDocument*>().size();

    bool cancelled = false;
    // Starts as true, so the test also fails when the progress dialog was never found. It is
    // lowered on finding it and raised again if a preview is visible at that moment.
    bool progressHadPreviewShown = true;
    QTimer canceller;
    connect(&canceller, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            // The dialog is told from others by its object name, not by its title or text.
            if (!progress || progress->objectName() != QLatin1String("tavPrintProgress") || !progress->isVisible())
                continue;
            progressHadPreviewShown = false;
            for (QWidget* other : QApplication::topLevelWidgets()) {
                if (qobject_cast<QPrintPreviewDialog*>(other) && other->isVisible())
                    progressHadPreviewShown = true;
            }
            auto* button = progress->findChild<QPushButton*>();
            QVERIFY(button);
            QCOMPARE(button->text(), QStringLiteral("Отмена"));
            // Pressed from a timer, since the test itself is still inside OnPrintPreviewClick() at
            // this time.
            button->click();
            cancelled = true;
            canceller.stop();
            return;
        }
    });
    canceller.start(10);
    {
        // Lives only in this block, so that it no longer polls when the second closer waits for
        // the next preview.
        PreviewCloser closer;
        f.view->OnPrintPreviewClick(false);
        QCOMPARE(closer.dialogs, 0);
    }
    QVERIFY(cancelled);
    QVERIFY(!progressHadPreviewShown);   // the preview opens with its pages, not before
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!(qobject_cast<QPrintPreviewDialog*>(w) || qobject_cast<QProgressDialog*>(w)) || !w->isVisible());
    QCOMPARE(f.view->m_document, doc.data());
    QCOMPARE(doc->revision(), revision);

    // The dropped pages end on the worker; nothing of them stays here.
    CTavDocumentPreparer::waitForWorkers();
    // Runs what the finished workers have queued for this thread before the documents are counted;
    // counting earlier could miss a late arrival.
    QCoreApplication::processEvents();
    QCOMPARE(f.view->findChildren<QTextDocument*>().size(), documents);
    QVERIFY(f.show(QStringLiteral("<p>Отчёт</p>"), QStringLiteral("short.html")));
    PreviewCloser next;
    f.view->OnPrintPreviewClick(false);
    QCOMPARE(next.dialogs, 1);
    QCOMPARE(next.pages, 1);
}

void TestPrintPreview::printerGetsThePagesOfThePlainRoad_data()
{
    QTest::addColumn<int>("fromPage");
    QTest::addColumn<int>("toPage");
    QTest::newRow("every page") << 0 << 0;
    QTest::newRow("pages 2 to 3") << 2 << 3;
}

// Printed (here to a file) on the worker: the pages of the plain road, with
// the key links of each.
void TestPrintPreview::printerGetsThePagesOfThePlainRoad()
{
    QFETCH(int, fromPage);
    QFETCH(int, toPage);
    DocFixture f;
    const QString html = tableReport(150);
    QVERIFY(f.show(html));
    QTemporaryDir dir;
    // Prints into a PDF file with the range of the row and gives back its bytes, or an empty array
    // if the file cannot be read. Both roads go through it, so the printers are set up alike.
    auto print = [&](const QString& name, const std::function<void(QPrinter*)>& paint) {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPdfVersion(QPrinter::PdfVersion_1_6);
        printer.setOutputFileName(dir.filePath(name));
        printer.setFromTo(fromPage, toPage);
        paint(&printer);
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    CTavPrintSnapshot plain(f.view->m_document);
    CTavPrintPages pages(f.view->m_document, html);
    const QByteArray expected = print(QStringLiteral("plain.pdf"), [&](QPrinter* p) { plain.QTextDocument::print(p); });
    bool printed = false;
    const QByteArray actual = print(QStringLiteral("pages.pdf"), [&](QPrinter* p) { printed = pages.paint(p, f.view.get()); });
    QVERIFY(printed);
    // The writer's own spelling of a page object and of a link annotation.
    const QByteArray page("/Type /Page\n");
    const QByteArray link("/Subtype /Link");
    // The pages are counted by their text in the file. The line break at the end of the pattern
    // keeps the "/Type /Pages" node of the page tree from being counted as one.
    const int expectedPages = expected.count(page);
    // For pages 2 to 3 this asks for at least 3 - 2 + 1 = 2 pages, for the whole report at least
    // 3.
    QVERIFY(expectedPages >= (fromPage ? toPage - fromPage + 1 : 3));
    QCOMPARE(actual.count(page), expectedPages);
    // Without this, equal counts of zero would pass and say nothing about the links.
    QVERIFY(expected.count(link) > 0);
    QCOMPARE(actual.count(link), expected.count(link));
}

void TestPrintPreview::cullDevicePaintsWhatShowsOnThePage_data()
{
    QTest::addColumn<QString>("html");
    // Whether the device must have left something out on the pages examined; where it is false,
    // only the equality of the images and that something was painted are checked.
    QTest::addColumn<bool>("drops");
    QTest::newRow("table over pages") << tableReport(150) << true;
    QTest::newRow("flowing text") << flowingText(80) << false;
    QTest::newRow("sample: equipment") << sampleReport(QStringLiteral("equipment.html")) << false;
}

// On a target that paints at once (an image's painter, unlike the
// preview's recording one), a page drawn through the device is the page
// drawn directly.
void TestPrintPreview::cullDevicePaintsWhatShowsOnThePage()
{
    QFETCH(QString, html);
    QFETCH(bool, drops);
    QVERIFY(!html.isEmpty());
    CTavHtmlDocument doc;
    doc.setHtml(html);
    const QSizeF page(600, 500);
    doc.setPageSize(page);
    // The rows that must drop something need several pages, since what is dropped is drawing that
    // belongs to other pages.
    QVERIFY(doc.pageCount() >= 3 || !drops);
    // The first and the last page stand for all of them; a document of one page is simply checked
    // twice.
    for (int index : {1, doc.pageCount()}) {
        // The page's strip of the document: page 3 covers the heights from 1000 to 1500.
        const QRectF view(0, (index - 1) * page.height(), page.width(), page.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        QImage direct(page.toSize(), QImage::Format_ARGB32_Premultiplied);
        QImage culled = direct;
        direct.fill(Qt::white);
        culled.fill(Qt::white);
        QPainter painter(&direct);
        // Shifts the strip to the top of the image. The clip is set after the shift and so is
        // given in the document's coordinates, like the clip of the context.
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        doc.documentLayout()->draw(&painter, context);
        painter.end();

        QPainter target(&culled);
        target.setPen(Qt::red);   // the device's painter's state is the one that counts
        // The device is told the page in the target's coordinates, from 0,0 to 600 by 500; the
        // shift to the page is made on the painter that draws through it.
        CTavPageCullDevice device(&target, QRectF(QPointF(), page));
        QPainter through(&device);
        through.translate(0, -view.top());
        through.setClipRect(view);
        doc.documentLayout()->draw(&through, context);
        // The painter on the device ends first, because the device passes its drawing on to
        // target, which must still be active until then.
        through.end();
        target.end();

        // Shows that the drawing did come through the device, so two blank images cannot count as
        // a match.
        QVERIFY(device.passed() > 0);
        if (drops)   // the table's frame drawn for every page it spans
            QVERIFY(device.dropped() > 0);
        QVERIFY2(culled == direct, qPrintable(QStringLiteral("page %1").arg(index)));
    }
}

QTEST_MAIN(TestPrintPreview)
#include "tst_printpreview.moc"
