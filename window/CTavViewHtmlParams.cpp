/*
 * Turns a host's command string into a load and a window title. FILE wins over file_local, and
 * both win over file_server; a local file also switches the subscription button off, a server file
 * on.
 */
#include "CTavViewHtml.h"

#include "TavGuard.h"
#include "TavServerName.h"

int CTavViewHtml::SetParamCommand(QString command)
{
    return tavGuard(this, "CTavViewHtml::SetParamCommand", -1, [&] {
        m_params.setParams(command, QChar(','));
        m_paramCommand = command;

        QString file = m_params.getValue(QStringLiteral("FILE"), QString(""));
        if (file.isEmpty())
            file = m_params.getValue(QStringLiteral("file_local"), QString(""));
        if (!file.isEmpty()) {
            slot_fileDialogSelected(file);
            m_title = file;
            SetModTitle(m_title, m_subTitle);
            SetSubscriptionButton(false);
            return 1;
        }

        file = m_params.getValue(QStringLiteral("file_server"), QString(""));
        // -1 means no document was named; 1 doesn't promise that the load succeeded.
        if (file.isEmpty())
            return -1;
        loadServerDocument(file, false);
        m_title = tavCutExtension(m_serverFileName.isEmpty() ? file : m_serverFileName);
        SetModTitle(m_title, m_subTitle);
        SetSubscriptionButton(true);
        return 1;
    });
}
