#include "TavShowHtml.h"

#include <QCoreApplication>
#include <QLayout>
#include <QList>
#include <QResizeEvent>
#include <QScrollBar>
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

} // namespace

void tavShowHtml(QTextEdit* view, QTextDocument* doc, const QString& html)
{
    const bool hidden = !view->isVisible();
    // Keep the vertical bar while the text is replaced, so that the one
    // layout below is made at the width the view keeps when the text is
    // long (the usual case).
    const Qt::ScrollBarPolicy policy = view->verticalScrollBarPolicy();
    const bool holdBar = policy == Qt::ScrollBarAsNeeded;
    if (holdBar)
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (hidden)
        settleHiddenGeometry(view);

    // Filled without a page size, the document is not laid out at all
    // (neither while it is emptied nor while it is filled, nor when it gets
    // its layout on attaching); setDocument then lays it out once at the
    // viewport's width. The view's cursor ends where setHtml followed by
    // setDocument leaves it: at the start when the document is attached
    // here, carried to the end by the new text when it was attached already.
    const bool attached = view->document() == doc;
    doc->setPageSize(QSizeF(0, 0));
    doc->setHtml(html);
    view->setDocument(doc);
    if (attached) {
        // Emptying a laid-out document takes the bars to 0, and the new text
        // leaves them there; without the layout nobody told them.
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
