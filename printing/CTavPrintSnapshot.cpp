/*
 * Copies a text document's settings, and its content at once or later from HTML, then paginates
 * the copy and paints it page by page through a cull device. The document is one tall strip in
 * which page n starts at (n - 1) body heights, and painting shifts a page's stretch of it to the
 * body's origin. layOut() has to run before anything is drawn, as the Pages it returns feeds each
 * drawing method. print() runs the whole sequence on a printer; drawPages() paints several pages
 * in one pass of the layout.
 */
#include "CTavPrintSnapshot.h"

#include "CTavHtmlBounds.h"
#include "CTavPageCullDevice.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>

CTavPrintSnapshot::CTavPrintSnapshot(const QTextDocument* shown, Content content, QObject* parent)
    : CTavHtmlDocument(parent)
{
    // No layout until print() gives the page size: every change of a
    // document with a layout lays a table out whole (0.2 s for 1,000 rows,
    // each time), and the content and each setting below are changes.
    setPageSize(QSizeF(0, 0));
    // What QTextDocument::clone copies, into a document of the module's.
    m_rootFormat = shown->rootFrame()->frameFormat();
    rootFrame()->setFrameFormat(m_rootFormat);
    setMetaInformation(DocumentTitle, shown->metaInformation(DocumentTitle));
    setMetaInformation(DocumentUrl, shown->metaInformation(DocumentUrl));
    setIndentWidth(shown->indentWidth());
    setDefaultTextOption(shown->defaultTextOption());
    setDefaultFont(shown->defaultFont());
    setDefaultStyleSheet(shown->defaultStyleSheet());
    // m_rootFormat is already stored here, and fill() puts it back after parsing.
    if (content == SettingsOnly)
        return;
    // An empty document has no content for a fragment to carry, so its block and character formats
    // are copied through cursors. The const_cast only satisfies QTextCursor's constructor; from is
    // just read.
    if (shown->isEmpty()) {
        const QTextCursor from(const_cast<QTextDocument*>(shown));
        QTextCursor to(this);
        if (from.blockFormat().isValid() && !from.blockFormat().isEmpty())
            to.setBlockFormat(from.blockFormat());
        if (from.blockCharFormat().isValid() && !from.blockCharFormat().isEmpty())
            to.setBlockCharFormat(from.blockCharFormat());
    } else {
        QTextCursor(this).insertFragment(QTextDocumentFragment(shown));
    }
}

CTavPrintSnapshot::~CTavPrintSnapshot() = default;

void CTavPrintSnapshot::fill(const QString& html)
{
    // setHtml() replaces the title and resets the root frame, so both meta values are saved first
    // and restored afterwards with the frame format.
    const QString title = metaInformation(DocumentTitle);
    const QString url = metaInformation(DocumentUrl);
    setHtml(CTavHtmlBounds::bounded(html, nullptr));
    rootFrame()->setFrameFormat(m_rootFormat);
    setMetaInformation(DocumentTitle, title);
    setMetaInformation(DocumentUrl, url);
}

void CTavPrintSnapshot::setDefaultMargins(QPrinter* printer)
{
    const QMarginsF margins = printer->pageLayout().margins(QPageLayout::Millimeter);
    // One non-zero side is enough to leave all four margins as they are.
    if (margins.left() == 0. && margins.right() == 0. && margins.top() == 0. && margins.bottom() == 0.)
        printer->setPageMargins(QMarginsF(2., 2., 2., 2.), QPageLayout::Millimeter);
}

CTavPrintSnapshot::Pages CTavPrintSnapshot::layOut(QPaintDevice* device, const QSizeF& body)
{
    QAbstractTextDocumentLayout* layout = documentLayout();
    layout->setPaintDevice(device);
    const int dpiy = device->logicalDpiY();
    // Truncated to whole device units: at 96 dpi, 2 / 2.54 * 96 = 75.6 gives 75. The margin is
    // set, not added, so laying out again doesn't widen it.
    const int margin = int((2 / 2.54) * dpiy);   // 2 cm
    QTextFrameFormat frame = rootFrame()->frameFormat();
    frame.setMargin(margin);
    rootFrame()->setFrameFormat(frame);
    Pages pages;
    pages.body = QRectF(QPointF(0, 0), body);
    // The right end and baseline of the page number, inside the bottom margin: one ascent plus 5
    // points below the text area.
    pages.numberAt = QPointF(body.width() - margin,
                             body.height() - margin + QFontMetrics(defaultFont(), device).ascent() + 5 * dpiy / 72.0);
    setPageSize(body);
    // Read after setPageSize(), since the page height decides the count.
    pages.count = pageCount();
    return pages;
}

void CTavPrintSnapshot::drawPage(QPainter* target, CTavPageCullDevice* cull, const Pages& pages, int page)
{
    const QRectF& body = pages.body;
    // With a body 1000 high, page 3 covers 2000 to 3000 and is moved up by 2000.
    const QRectF view(0, (page - 1) * body.height(), body.width(), body.height());
    target->save();
    target->setClipRect(body);
    cull->resync();
    {
        QPainter painter(cull);
        painter.translate(body.left(), body.top() - (page - 1) * body.height());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        // Not the system palette's text colour (white on some systems).
        context.palette.setColor(QPalette::Text, Qt::black);
        // The painter on cull ends with this scope, before target's state is restored.
        documentLayout()->draw(&painter, context);
    }
    target->restore();
    drawNumber(target, pages, page);
}

void CTavPrintSnapshot::drawPages(const QVector<QPainter*>& targets, CTavPageCullDevice* cull, const Pages& pages,
                                  int first)
{
    const QRectF& body = pages.body;
    QVector<CTavPageCullDevice::Page> routes;
    for (int i = 0; i < targets.size(); ++i) {
        const int page = first + i;
        QPainter* target = targets.at(i);
        target->save();
        target->setClipRect(body);
        CTavPageCullDevice::Page route;
        route.target = target;
        route.view = QRectF(0, (page - 1) * body.height(), body.width(), body.height());
        // Each route has its own shift, so the painter below stays in document coordinates and
        // isn't translated.
        route.shift = QTransform::fromTranslate(body.left(), body.top() - (page - 1) * body.height());
        routes.append(route);
    }
    cull->setPages(routes);
    cull->resync();
    {
        QPainter painter(cull);
        // For first = 33, 32 targets and a height of 1000, the band runs from 32000 to 64000.
        const QRectF band(0, (first - 1) * body.height(), body.width(), targets.size() * body.height());
        painter.setClipRect(band);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = band;
        context.palette.setColor(QPalette::Text, Qt::black);
        documentLayout()->draw(&painter, context);
    }
    for (int i = 0; i < targets.size(); ++i) {
        targets.at(i)->restore();
        drawNumber(targets.at(i), pages, first + i);
    }
}

void CTavPrintSnapshot::drawNumber(QPainter* target, const Pages& pages, int page)
{
    const QRectF& body = pages.body;
    const qreal top = (page - 1) * body.height();
    target->save();
    target->translate(body.left(), body.top() - top);
    target->setFont(QFont(defaultFont()));
    const QString number = QString::number(page);
    // Adding top cancels the translation, so the number sits at the same height on every page.
    // Subtracting its width right-aligns it, whatever the digit count.
    target->drawText(qRound(pages.numberAt.x() - target->fontMetrics().horizontalAdvance(number)),
                     qRound(pages.numberAt.y() + top), number);
    target->restore();
}

void CTavPrintSnapshot::print(QPrinter* printer)
{
    if (!printer)
        return;
    // As QTextDocument::print does for a document without pages of its own.
    setDefaultMargins(printer);

    QPainter target(printer);
    if (!target.isActive())
        return;
    const Pages pages = layOut(target.device(), QSizeF(printer->width(), printer->height()));

    int fromPage = printer->fromPage();
    int toPage = printer->toPage();
    // Both zero means no range was chosen, so the whole document prints.
    if (fromPage == 0 && toPage == 0) {
        fromPage = 1;
        toPage = pages.count;
    }
    fromPage = qMax(1, fromPage);
    // Of 5 pages, a range of 4 to 9 prints 4 and 5, while 7 to 9 becomes 7 to 5 and prints none.
    toPage = qMin(pages.count, toPage);
    if (toPage < fromPage)
        return;

    CTavPageCullDevice cull(&target, pages.body);
    for (int page = fromPage;; ++page) {
        drawPage(&target, &cull, pages, page);
        // newPage() is called only between pages, so no blank sheet follows the last; if it fails,
        // printing stops.
        if (page == toPage || !printer->newPage())
            break;
    }
}
