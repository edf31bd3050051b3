/*
 * Filters the session's event messages down to changes of the shown server file and keeps the
 * update button, title and tooltip in step with what the window follows. A message that passes the
 * layout, event and name checks goes to the update gate, which decides when to load. The name
 * compared is the one LoadServerFile stored, so tavTellFollowing has to run again whenever that
 * name or the button changes.
 */
#include "CTavViewHtml.h"

#include "CTavDocumentPreparer.h"
#include "CTavUpdateGate.h"
#include "TavFollowing.h"
#include "TavGuard.h"
#include "TavServerName.h"

#include <CStringParams.h>
#include <CTavCliSes.h>
#include <TavMdx.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTextCodec>

namespace {
const int kFileChangedEvent = 621;
const int32_t kEventLayout = 10;
} // namespace

int CTavViewHtml::MessageData(MDXCliParam* msg)
{
    return tavGuard(this, "CTavViewHtml::MessageData", 1, [&] {
        // OnReloadServerFileClick sends the file but loads nothing itself, so its flag lets events
        // through even with the button unchecked.
        if (!m_actAutoUpdate->isChecked() && !m_reloadRequested)
            return 1;
        // Checked before the fields are fetched by number, since their positions depend on the
        // layout.
        if (!msg || msg->layout != kEventLayout)
            return 1;
        int32_t event = 0;
        if (MDRGetAsInt32(MDRFldByNum(msg, 1), msg, &event) != MDX_OK || event != kFileChangedEvent)
            return 1;
        const char* raw = nullptr;
        if (MDRGetTextPtr(MDRFldByNum(msg, 5), msg, &raw) != MDX_OK || !raw)
            return 1;
        CTavCliSes* ses = session();
        QTextCodec* codec = ses ? ses->codec() : nullptr;
        const QString text = codec ? codec->toUnicode(raw) : QString::fromUtf8(raw);

        CStringParams params(QChar('"'));
        params.setParams(text, QChar(','));
        QString dir = params.getValue(QStringLiteral("DIR"), QString(""));
        // Must precede the bracket stripping, which would turn "(null)" into "null"; empty matches
        // the root as m_serverDir stores it.
        if (dir.compare(QLatin1String("(null)"), Qt::CaseInsensitive) == 0)
            dir = QString("");
        // "(reports)" becomes "reports"; each bracket goes independently, and "()" is too short to
        // be touched.
        if (dir.size() > 2) {
            if (dir.startsWith(QLatin1Char('(')))
                dir.remove(0, 1);
            if (dir.endsWith(QLatin1Char(')')))
                dir.chop(1);
        }
        const QString fileName = params.getValue(QStringLiteral("FNAME"), QString(""));
        // A message without a file name names no document, whatever is shown.
        if (fileName.isEmpty())
            return 1;
        // The gate loads at once, or, within a flood, once more later.
        if (dir.compare(m_serverDir, Qt::CaseInsensitive) == 0
            && fileName.compare(m_serverFileName, Qt::CaseInsensitive) == 0)
            m_updateGate->request(m_serverDir, m_serverFileName);
        return 1;
    });
}

void CTavViewHtml::SetSubscriptionButton(bool on)
{
    m_actAutoUpdate->setChecked(on);
    if (m_actAutoUpdate->isChecked()) {
        m_actReload->setEnabled(false);
        m_findEdit->clear();
        // Only the generic title is replaced, so one already set survives.
        if (m_title == tavGenericTitle() && !m_serverFileName.isEmpty()) {
            m_title = tavCutExtension(m_serverFileName);
            SetModTitle(m_title, m_subTitle);
        }
    } else {
        m_actReload->setEnabled(true);
    }
    tavTellFollowing(this);
}

void tavTellFollowing(CTavViewHtml* view)
{
    // True only with the button on and no server file name; loading a local file clears the name
    // but also unchecks the button.
    const bool nothing = view->m_actAutoUpdate->isChecked() && view->m_serverFileName.isEmpty();
    view->m_preparer->setNothingToFollow(nothing);
    const QString text = view->m_actAutoUpdate->text();
    view->m_actAutoUpdate->setToolTip(
        nothing ? text + QLatin1Char('\n')
                      + QCoreApplication::translate("CTavViewHtml", "Серверный документ не загружен: обновлять нечего")
                : text);
}

void CTavViewHtml::OnSubscriptionButtonClick(bool)
{
    tavGuard(this, "CTavViewHtml::OnSubscriptionButtonClick", [&] { SetSubscriptionButton(m_actAutoUpdate->isChecked()); });
}
