#include "CTavUpdateGate.h"

#include "TavGuard.h"

#include <QMetaObject>
#include <QTimer>
#include <QPointer>

CTavUpdateGate::CTavUpdateGate(FollowsFn follows, LoadFn load, LogFn log, QObject* parent)
    : QObject(parent)
    , m_follows(std::move(follows))
    , m_load(std::move(load))
    , m_log(std::move(log))
{
    setObjectName(QStringLiteral("updateGate"));
}

void CTavUpdateGate::request(const QString& dir, const QString& name)
{
    m_dir = dir;
    m_name = name;
    if (m_running || m_queued) {
        m_pending = true;
        return;
    }
    if (const int ms = wait()) {
        // Right after a load: due, once its interval is over.
        m_pending = true;
        settleLater(ms);
        return;
    }
    load();
}

bool CTavUpdateGate::stillShown() const
{
    // Between the event and the deferred load the operator may have opened
    // another document or switched the update off.
    return m_follows(m_dir, m_name);
}

namespace {

int g_minIntervalMs = CTavUpdateGate::kMinIntervalMs;   // GUI thread only

} // namespace

void CTavUpdateGate::setMinIntervalMs(int ms)
{
    g_minIntervalMs = qMax(0, ms);
}

int CTavUpdateGate::wait() const
{
    if (!m_lastLoad.isValid() || g_minIntervalMs == 0)
        return 0;
    const qint64 left = g_minIntervalMs - m_lastLoad.elapsed();
    return left > 0 ? int(left) : 0;
}

void CTavUpdateGate::settleLater(int ms)
{
    m_queued = true;
    if (ms > 0)
        QTimer::singleShot(ms, this, SLOT(slot_settle()));
    else
        QMetaObject::invokeMethod(this, "slot_settle", Qt::QueuedConnection);
}

void CTavUpdateGate::load()
{
    m_pending = false;
    m_running = true;
    m_lastLoad.start();
    // However the load ends (an exception included), the gate opens again
    // once the event loop has come round; unless the window went away
    // inside the load, and the gate with it.
    struct Finish {
        QPointer<CTavUpdateGate> gate;
        ~Finish()
        {
            if (!gate)
                return;
            gate->m_running = false;
            if (!gate->m_queued)
                gate->settleLater(0);
        }
    } finish{this};
    m_load();
}

void CTavUpdateGate::slot_settle()
{
    tavGuardLog(m_log, "CTavUpdateGate::slot_settle", [&] {
        m_queued = false;
        if (m_running || !m_pending) {
            m_hopped = false;
            return;   // a running load posts this again when it ends
        }
        if (!stillShown()) {
            m_pending = false;
            m_hopped = false;
            return;
        }
        if (!m_hopped) {
            // One more turn first: the repaint the last load asked for runs
            // then, and not in the same turn as the next load.
            m_hopped = true;
            settleLater(0);
            return;
        }
        if (const int ms = wait()) {
            settleLater(ms);
            return;
        }
        m_hopped = false;
        load();
    });
}
