/*
 * Opens the passport popup for the current key link: a single popup, created on first use and kept
 * in m_passportPopup, is hidden, loaded with the new key, placed beside the menu and shown.
 */
#include "CTavViewHtml.h"

#include "CPopKeyLinkPassport.h"
#include "ModelLookup.h"
#include "PopupFit.h"
#include "TavGuard.h"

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

        placePopupBesideMenu(this, m_passportPopup);
        m_passportPopup->show();
    });
}
