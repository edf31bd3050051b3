#include "CTavViewHtml.h"

#include "CPopKeyLinkPassport.h"
#include "ModelLookup.h"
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

        const QPointF place = calcDialogPos(QPointF(m_contextMenu->pos()),
                                            QSizeF(m_passportPopup->width(), m_passportPopup->height()),
                                            QSize(width(), height()));
        m_passportPopup->move(int(place.x()), int(place.y()));
        m_passportPopup->show();
    });
}
