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

bool CPopupFitKeeper::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Resize && watched == m_popup->parentWidget() && m_popup->isVisible()) {
        QWidget* window = m_popup->parentWidget();
        tavGuard(qobject_cast<CTavCliMod*>(window), "CPopupFitKeeper::eventFilter", [&] {
            fitPopupInto(m_popup, m_popup->pos(), popupFullSize(m_popup), window->size());
        });
    }
    return false;
}
