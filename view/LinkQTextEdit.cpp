#include "LinkQTextEdit.h"

#include "TavGuard.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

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
        m_pressedAnchor = anchorAt(e->pos());
        emit linkClicked(m_pressedAnchor.isEmpty() ? QString("") : m_pressedAnchor);
        QTextEdit::mousePressEvent(e);
    });
}

void LinkQTextEdit::mouseReleaseEvent(QMouseEvent* e)
{
    tavGuard(nullptr, "LinkQTextEdit::mouseReleaseEvent", [&] {
        if (!m_pressedAnchor.isEmpty() && anchorAt(e->pos()) == m_pressedAnchor)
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
