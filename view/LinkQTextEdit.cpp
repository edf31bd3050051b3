#include "LinkQTextEdit.h"

#include "TavGuard.h"

#include <QMouseEvent>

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
