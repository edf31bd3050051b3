#include "LinkQTextEdit.h"

#include "TavGuard.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

LinkQTextEdit::LinkQTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
}

LinkQTextEdit::~LinkQTextEdit() = default;

void LinkQTextEdit::mousePressEvent(QMouseEvent* e)
{
    // Every button: the right button's press must reach the window before
    // the context-menu request of the same click does.
    tavGuard(nullptr, "LinkQTextEdit::mousePressEvent", [&] {
        m_pressedAnchor = anchorUnder(e->pos());
        emit linkClicked(m_pressedAnchor.isEmpty() ? QString("") : m_pressedAnchor);
        QTextEdit::mousePressEvent(e);
    });
}

void LinkQTextEdit::mouseReleaseEvent(QMouseEvent* e)
{
    tavGuard(nullptr, "LinkQTextEdit::mouseReleaseEvent", [&] {
        if (!m_pressedAnchor.isEmpty() && anchorUnder(e->pos()) == m_pressedAnchor)
            m_pressedAnchor = QString();
        QTextEdit::mouseReleaseEvent(e);
    });
}

void LinkQTextEdit::endGesture()
{
    const QTextCursor kept = textCursor();
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    const QPoint inside(0, 0);
    // Off every line: the release neither ticks a check box nor opens a link.
    const QPoint outside(-1, -1);
    QMouseEvent press(QEvent::MouseButtonPress, inside, viewport()->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, viewport()->mapToGlobal(outside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The view's own handlers, not this class's: the press is no click of
    // the operator's and reports no anchor. Pressed twice: within the
    // double-click interval the first press counts as the third click of a
    // triple click (it stops that timer); a press inside a selection only
    // arms a drag, so the selection goes first.
    for (int i = 0; i < 2; ++i) {
        QTextCursor collapsed = textCursor();
        collapsed.clearSelection();
        setTextCursor(collapsed);
        QTextEdit::mousePressEvent(&press);
    }
    QTextEdit::mouseReleaseEvent(&release);
    m_pressedAnchor = QString();
    setTextCursor(kept);
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
}

QString LinkQTextEdit::anchorUnder(const QPoint& pos) const
{
    // The point in document coordinates, as the view maps it.
    const QScrollBar* h = horizontalScrollBar();
    const QPoint offset(h->isRightToLeft() ? h->maximum() - h->value() : h->value(), verticalScrollBar()->value());
    const QTextDocument* doc = document();
    const int at = doc->documentLayout()->hitTest(QPointF(pos + offset), Qt::ExactHit);
    if (at < 0)
        return QString();
    const QTextBlock block = doc->findBlock(at);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(at))
            return fragment.charFormat().anchorHref();
    }
    return QString();
}
