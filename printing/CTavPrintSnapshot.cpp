#include "CTavPrintSnapshot.h"

#include "CTavPageCullDevice.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>

CTavPrintSnapshot::CTavPrintSnapshot(const QTextDocument* shown, QObject* parent)
    : CTavHtmlDocument(parent)
{
    // No layout until print() gives the page size: every change of a
    // document with a layout lays a table out whole (0.2 s for 1,000 rows,
    // each time), and the content and each setting below are changes.
    setPageSize(QSizeF(0, 0));
    // What QTextDocument::clone copies, into a document of the module's.
    rootFrame()->setFrameFormat(shown->rootFrame()->frameFormat());
    setMetaInformation(DocumentTitle, shown->metaInformation(DocumentTitle));
    setMetaInformation(DocumentUrl, shown->metaInformation(DocumentUrl));
    setIndentWidth(shown->indentWidth());
    setDefaultTextOption(shown->defaultTextOption());
    setDefaultFont(shown->defaultFont());
    setDefaultStyleSheet(shown->defaultStyleSheet());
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

void CTavPrintSnapshot::print(QPrinter* printer)
{
    if (!printer)
        return;
    // As QTextDocument::print does for a document without pages of its own.
    QMarginsF margins = printer->pageLayout().margins(QPageLayout::Millimeter);
    if (margins.left() == 0. && margins.right() == 0. && margins.top() == 0. && margins.bottom() == 0.)
        printer->setPageMargins(QMarginsF(2., 2., 2., 2.), QPageLayout::Millimeter);

    QPainter target(printer);
    if (!target.isActive())
        return;
    QAbstractTextDocumentLayout* layout = documentLayout();
    layout->setPaintDevice(target.device());
    const int dpiy = target.device()->logicalDpiY();
    const int margin = int((2 / 2.54) * dpiy);   // 2 cm
    QTextFrameFormat frame = rootFrame()->frameFormat();
    frame.setMargin(margin);
    rootFrame()->setFrameFormat(frame);
    const QRectF body(0, 0, printer->width(), printer->height());
    const QPointF pageNumberPos(body.width() - margin,
                                body.height() - margin + QFontMetrics(defaultFont(), target.device()).ascent()
                                    + 5 * dpiy / 72.0);
    setPageSize(body.size());

    int fromPage = printer->fromPage();
    int toPage = printer->toPage();
    if (fromPage == 0 && toPage == 0) {
        fromPage = 1;
        toPage = pageCount();
    }
    fromPage = qMax(1, fromPage);
    toPage = qMin(pageCount(), toPage);
    if (toPage < fromPage)
        return;

    CTavPageCullDevice cull(&target, body);
    QPainter painter(&cull);
    for (int page = fromPage;; ++page) {
        const QRectF view(0, (page - 1) * body.height(), body.width(), body.height());
        // The target's state of a new page is the default one.
        target.save();
        target.setClipRect(body);
        cull.resync();
        painter.save();
        painter.translate(body.left(), body.top() - (page - 1) * body.height());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        // Not the system palette's text colour (white on some systems).
        context.palette.setColor(QPalette::Text, Qt::black);
        layout->draw(&painter, context);
        painter.restore();
        target.restore();

        target.save();
        target.translate(body.left(), body.top() - (page - 1) * body.height());
        target.setFont(QFont(defaultFont()));
        const QString number = QString::number(page);
        target.drawText(qRound(pageNumberPos.x() - target.fontMetrics().horizontalAdvance(number)),
                        qRound(pageNumberPos.y() + view.top()), number);
        target.restore();
        if (page == toPage || !printer->newPage())
            break;
    }
}
