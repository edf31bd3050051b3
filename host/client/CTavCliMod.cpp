/*
 * Base window of the client modules: it owns the module's subscription, passes log lines and run
 * requests on to the application, and gives each module callback a default that does nothing.
 * Calls that need the application return -1 once it is gone.
 */
#include "CTavCliMod.h"

#include "CTavCliAbo.h"
#include "CTavCliApp.h"

CTavCliMod::CTavCliMod(CTavCliApp* app, QWidget* parent) : QMainWindow(parent), m_app(app)
{
    // Nothing is delivered yet: the module joins the subscribers only when SubEvent is called.
    m_abo = new CTavCliAbo(app, this);
}

CTavCliMod::~CTavCliMod()
{
    // Unsubscribes before anything of the window goes.
    delete m_abo;
    m_abo = nullptr;
}

CTavCliApp* CTavCliMod::app() const
{
    return m_app.data();
}

int CTavCliMod::LogFile(int level, QString source, QString text)
{
    if (!m_app)
        return -1;
    m_app->log(level, source, text);
    return 1;
}

// Defaults for callbacks a module does not handle: -1, or an empty string from the getters that
// return text. GetParamMod leaves its output argument untouched.
int CTavCliMod::ModuleStart() { return -1; }
int CTavCliMod::ModuleStop() { return -1; }
int CTavCliMod::MessageOn() { return -1; }
int CTavCliMod::MessageData(MDXCliParam*) { return -1; }
int CTavCliMod::SetError(QString) { return -1; }
int CTavCliMod::SetParamMod(QString, QString) { return -1; }
int CTavCliMod::GetParamMod(QString, QString&) { return -1; }
int CTavCliMod::SetParamCommand(QString) { return -1; }
int CTavCliMod::SetParamProfile(QString) { return -1; }
QString CTavCliMod::GetParamProfile() { return QString(); }
int CTavCliMod::SetParamState(QString) { return -1; }
QString CTavCliMod::GetParamState() { return QString(); }
int CTavCliMod::ParentResizeOn(int, int) { return -1; }
int CTavCliMod::GetAlarmsList() { return -1; }
int CTavCliMod::AppIdleEvent() { return -1; }
int CTavCliMod::ModSesReconnect() { return -1; }
int CTavCliMod::ModDataEditPost() { return -1; }
int CTavCliMod::ModDataEditCancel() { return -1; }

// "Pump" and "Station 2" give "Pump - Station 2"; when one part is empty the other stands alone,
// without the dash.
void CTavCliMod::SetModTitle(QString title, QString subTitle)
{
    if (!title.isEmpty() && !subTitle.isEmpty())
        setWindowTitle(title + QStringLiteral(" - ") + subTitle);
    else
        setWindowTitle(title.isEmpty() ? subTitle : title);
}

// data is read as a TavRunRequest only after the code has matched, since its type depends on the
// code. kind and text are copied up to their terminating zero, so the caller's buffers need to
// last only for this call.
int CTavCliMod::doCall(int code, void* data)
{
    if (code != TAV_CALL_RUN || !data)
        return -1;
    const auto* req = static_cast<const TavRunRequest*>(data);
    if (!req->kind || !req->text || !m_app)
        return -1;
    return m_app->run(req->flag, QByteArray(req->kind), QByteArray(req->text));
}

void CTavCliMod::slot_modNotify(QString, QVariant) {}
void CTavCliMod::slot_toolFinished() {}
void CTavCliMod::slot_popMessageBoxClicked(QAbstractButton*) {}
void CTavCliMod::slot_endRestructure() {}
