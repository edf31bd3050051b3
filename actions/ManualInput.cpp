#include "CTavViewHtml.h"

#include "CToolMeasParams.h"
#include "ModelLookup.h"
#include "PopupFit.h"
#include "TavGuard.h"

#include <CPopManualInput.h>
#include <CPopRemoteControl.h>

#include <QTimer>

#include <memory>

namespace {
// The common start of manual input and remote control: the parameter block
// of the measurement behind the last clicked key link, or null when there is
// none to act on (no key, no session, not a measurement, location id 0, or
// the server gave no block).
std::unique_ptr<CToolMeasParams> fetchMeasParams(CTavViewHtml* mod)
{
    const QString key = mod->GetKeyLink();
    CTavCliSes* ses = mod->session();
    if (key.isEmpty() || !ses)
        return nullptr;

    int locId = 0;
    if (!isMeas(ses, key, &locId) || locId == 0)
        return nullptr;

    auto tool = std::make_unique<CToolMeasParams>(mod);
    tool->m_locId = locId;
    tool->Perform(false);
    if (tool->m_state != CTavToolObject::Success)
        return nullptr;
    return tool;
}
} // namespace

void CTavViewHtml::OnSetManuslAction()
{
    tavGuard(this, "CTavViewHtml::OnSetManuslAction", [&] {
        const std::unique_ptr<CToolMeasParams> tool = fetchMeasParams(this);
        if (!tool)
            return;

        if (!m_manualInputPopup)
            m_manualInputPopup = new CPopManualInput(this);
        m_manualInputPopup->m_locId = tool->m_locId;
        m_manualInputPopup->SetParams(tool->m_measParams);

        placePopupBesideMenu(this, m_manualInputPopup);
        QTimer* timer = m_manualInputPopup->m_timer;
        const bool restartTimer = timer && timer->isActive();
        // Hidden and shown again, so an open popup comes to the front.
        m_manualInputPopup->hide();
        m_manualInputPopup->show();
        if (restartTimer)
            timer->start();
    });
}

void CTavViewHtml::OnRemoteControlAction()
{
    tavGuard(this, "CTavViewHtml::OnRemoteControlAction", [&] {
        const std::unique_ptr<CToolMeasParams> tool = fetchMeasParams(this);
        if (!tool)
            return;

        if (!m_remoteControlPopup)
            m_remoteControlPopup = new CPopRemoteControl(this);
        m_remoteControlPopup->m_locId = tool->m_locId;
        m_remoteControlPopup->SetParams(tool->m_measParams);

        // A popup in automatic mode places and shows itself.
        if (!m_remoteControlPopup->ControlAuto()) {
            placePopupBesideMenu(this, m_remoteControlPopup);
            m_remoteControlPopup->hide();
            m_remoteControlPopup->show();
        }
        m_remoteControlPopup->FocusToPassword();
    });
}
