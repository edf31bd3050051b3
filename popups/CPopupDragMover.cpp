/*
 * Turns mouse events on the handle widgets into moves of the popup. The constructor filters each
 * handle's events and sets the cursors; eventFilter() then runs the drag from left press to left
 * release. The press stores the handle and both starting positions, which every later move reads.
 */
#include "CPopupDragMover.h"

#include "PopupFit.h"
#include "TavGuard.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

CPopupDragMover::CPopupDragMover(QWidget* popup, const QList<QWidget*>& handles) : QObject(popup), m_popup(popup)
{
    for (QWidget* handle : handles) {
        m_handles.append(handle);
        handle->installEventFilter(this);
    }
    // Needs m_handles filled, and runs once: children added to the popup later get no cursor here.
    markCursors(popup);
}

bool CPopupDragMover::isHandle(const QObject* watched) const
{
    for (const QPointer<QWidget>& handle : m_handles) {
        if (handle == watched)
            return true;
    }
    return false;
}

// The grip shows over the header only: the handles' own parts get it, and
// the children that are no handle keep the arrow (or their own cursor).
void CPopupDragMover::markCursors(QWidget* widget)
{
    if (isHandle(widget))
        widget->setCursor(Qt::SizeAllCursor);
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow())
            continue;
        // A child that is no handle but has one somewhere below it must be descended into as well,
        // or that handle would miss its cursor.
        bool holdsHandle = isHandle(child);
        for (const QPointer<QWidget>& handle : m_handles)
            holdsHandle = holdsHandle || (handle && child->isAncestorOf(handle));
        // A widget without a cursor of its own shows its parent's, so the arrow has to be set
        // explicitly.
        if (holdsHandle)
            markCursors(child);
        else if (!child->testAttribute(Qt::WA_SetCursor))
            child->setCursor(Qt::ArrowCursor);
    }
}

bool CPopupDragMover::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    bool taken = false;
    tavGuard(qobject_cast<CTavCliMod*>(m_popup->parentWidget()), "CPopupDragMover::eventFilter", [&] {
        auto* handle = qobject_cast<QWidget*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(e);
        if (type == QEvent::MouseButtonPress) {
            // Only a press on the handle's own bare part: one that a child
            // did not take and passed up is not a drag.
            if (mouse->button() != Qt::LeftButton || !isHandle(watched) || handle->childAt(mouse->pos()))
                return;
            m_dragFrom = handle;
            m_pressGlobal = mouse->globalPos();
            m_startPos = m_popup->pos();
            taken = true;
        } else if (m_dragFrom && watched == m_dragFrom) {
            if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
                // Measured from the press, not the last move, so clamping at an edge adds up no
                // error: popup at x 100, pressed at 500, mouse now at 530 gives 130. Only the
                // difference of global positions is used, as pos() is relative to the parent.
                const QPoint wanted = m_startPos + (mouse->globalPos() - m_pressGlobal);
                m_popup->move(fitPopupRect(wanted, m_popup->size(), popupArea(m_popup)).topLeft());
            } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
                m_dragFrom = nullptr;
            }
            // During a drag the handle itself sees no moves or releases, those of other buttons
            // included.
            taken = true;
        }
    });
    return taken;
}
