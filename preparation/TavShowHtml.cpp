#include "TavShowHtml.h"

#include "CTavKeptLayout.h"

#include <QCoreApplication>
#include <QLayout>
#include <QList>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Delivers a widget's pending resize now, as showing it would (old size
// unknown), so that showing finds nothing left to do for it.
void deliverPendingResize(QWidget* widget)
{
    if (!widget->testAttribute(Qt::WA_PendingResizeEvent))
        return;
    QResizeEvent event(widget->size(), QSize());
    QCoreApplication::sendEvent(widget, &event);
    widget->setAttribute(Qt::WA_PendingResizeEvent, false);
}

// A view that has not been shown still has its provisional size. Lays out
// the widgets above it and gives the view and its viewport their sizes, as
// showing the window will; the viewport then has its real width.
void settleHiddenGeometry(QTextEdit* view)
{
    QList<QWidget*> chain;
    for (QWidget* w = view->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    for (QWidget* w : qAsConst(chain)) {
        w->ensurePolished();
        if (w->layout())
            w->layout()->activate();
    }
    view->ensurePolished();
    deliverPendingResize(view);
    deliverPendingResize(view->viewport());
}

// Lays the scroll area's children out again under the current policies.
void relayoutChildren(QTextEdit* view)
{
    // Same size: the scroll area places its bars and viewport again; the
    // text is laid out again only if the viewport's width changes.
    QResizeEvent event(view->size(), view->size());
    QCoreApplication::sendEvent(view, &event);
    deliverPendingResize(view->viewport());
}

// Whether the scroll area shows its vertical bar now (the bar sits in a
// container of the area's own, shown and hidden with it).
bool verticalBarShown(QTextEdit* view)
{
    const QWidget* bar = view->verticalScrollBar();
    for (const QWidget* w = bar; w && w != view; w = w->parentWidget()) {
        if (w->isHidden())
            return false;
    }
    return true;
}

} // namespace

int tavLayoutWidth(QTextEdit* view)
{
    if (!view->isVisible())
        settleHiddenGeometry(view);
    return tavCurrentLayoutWidth(view);
}

int tavCurrentLayoutWidth(QTextEdit* view)
{
    int width = view->viewport()->width();
    if (view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !verticalBarShown(view))
        width -= view->verticalScrollBar()->sizeHint().width();
    return qMax(width, 0);
}

void tavAttachDocument(QTextEdit* view, QTextDocument* doc, bool carryToEnd, const QSizeF& laidOutAt)
{
    const bool hidden = !view->isVisible();
    // Keep the vertical bar while the document is attached, so that it is
    // laid out (or kept as laid out) at the width the view keeps when the
    // text is long (the usual case).
    const Qt::ScrollBarPolicy policy = view->verticalScrollBarPolicy();
    const bool holdBar = policy == Qt::ScrollBarAsNeeded;
    if (holdBar)
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (hidden) {
        settleHiddenGeometry(view);
        // Hidden, the area places the bar only when told: the viewport
        // then has the width the document was prepared for.
        if (holdBar)
            relayoutChildren(view);
    }

    // Attaching sets the page size to the viewport's width: at the width
    // doc is laid out at, the layout need not be made again.
    const QSizeF pageSize(view->viewport()->width(), -1);
    if (laidOutAt.width() > 0 && laidOutAt == pageSize)
        CTavKeptLayout::keepNextRelayout(doc, pageSize);
    view->setDocument(doc);
    CTavKeptLayout::forget(doc);
    if (carryToEnd) {
        // Where new text in the attached document leaves the cursor: at the
        // end; emptying the document took the bars to 0, and they stay.
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        view->setTextCursor(end);
        view->verticalScrollBar()->setValue(0);
        view->horizontalScrollBar()->setValue(0);
    }

    if (holdBar) {
        // A document that fits loses the bar here (and is laid out once more,
        // which costs little: it fits the screen).
        view->setVerticalScrollBarPolicy(policy);
        if (hidden)
            relayoutChildren(view);
    }
}

void tavSwapDocument(QTextEdit* view, QTextDocument* doc, const QSizeF& laidOutAt)
{
    const QTextCursor was = view->textCursor();
    const int anchor = was.anchor();
    const int position = was.position();
    const int vertical = view->verticalScrollBar()->value();
    const int horizontal = view->horizontalScrollBar()->value();
    CTavKeptLayout::keepNextRelayout(doc, laidOutAt);
    view->setDocument(doc);
    CTavKeptLayout::forget(doc);
    QTextCursor cursor(doc);
    const int last = qMax(0, doc->characterCount() - 1);
    cursor.setPosition(qBound(0, anchor, last));
    cursor.setPosition(qBound(0, position, last), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    view->verticalScrollBar()->setValue(vertical);
    view->horizontalScrollBar()->setValue(horizontal);
}
