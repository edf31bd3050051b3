#include "CTavViewHtml.h"

#include "CPopKeyLinkPassport.h"
#include "ModelLookup.h"
#include "PopupFit.h"
#include "TavGuard.h"

#include <QMenu>

void CTavViewHtml::OnShowPassportAction()
{
    tavGuard(this, "CTavViewHtml::OnShowPassportAction", [&] {
        if (!m_passportPopup)
            m_passportPopup = new CPopKeyLinkPassport(this);
        // Hiding releases the model of the previous object.
        m_passportPopup->hide();

        const QString key = GetKeyLink();
        const bool measurement = isMeas(session(), key, nullptr);
        m_passportPopup->LoadData(key, measurement);

        // Placed with its full size; cut down only where the window is too
        // small to show all of it, the Close button included.
        const QSize fullSize = popupFullSize(m_passportPopup);
        const QPointF place = calcDialogPos(QPointF(m_contextMenu->pos()), QSizeF(fullSize), QSize(width(), height()));
        fitPopupInto(m_passportPopup, QPoint(int(place.x()), int(place.y())), fullSize, size());
        m_passportPopup->show();
    });
}
