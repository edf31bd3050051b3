/*
 * Refits the visible popup whenever its parent resizes, always starting from the full size, so
 * that repeated shrinking loses nothing.
 */
#include "CPopupFitKeeper.h"

#include "PopupFit.h"
#include "TavGuard.h"

#include <QEvent>
#include <QWidget>

CPopupFitKeeper::CPopupFitKeeper(QWidget* popup) : QObject(popup), m_popup(popup)
{
    if (QWidget* window = popup->parentWidget())
        window->installEventFilter(this);
}

QSize CPopupFitKeeper::fullSize() const
{
    // Cut from 400x300 to 400x200, it answers 400x300; resized since to 350x200, it answers
    // 350x200, as the remembered pair no longer applies.
    if (m_fittedSize.isValid() && m_fittedSize == m_popup->size())
        return m_fullSize;
    return m_popup->size();
}

void CPopupFitKeeper::fitted(QSize fullSize)
{
    if (m_popup->size() != fullSize) {
        m_fullSize = fullSize;
        m_fittedSize = m_popup->size();
    } else {
        m_fullSize = QSize();
        m_fittedSize = QSize();
    }
}

bool CPopupFitKeeper::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Resize && watched == m_popup->parentWidget() && m_popup->isVisible()) {
        QWidget* window = m_popup->parentWidget();
        tavGuard(qobject_cast<CTavCliMod*>(window), "CPopupFitKeeper::eventFilter", [&] {
            fitPopupInto(m_popup, m_popup->pos(), popupFullSize(m_popup));
        });
    }
    // The window must still get its own resize event.
    return false;
}
