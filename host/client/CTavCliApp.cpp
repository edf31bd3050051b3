/*
 * Carries server events from the thread that raises them to the modules, and keeps a bounded log.
 * The session's handler, postEvent, queues a message under a lock and posts a call to this
 * object's thread, where deliverNextPending takes the oldest one and deliverEvent hands it to the
 * subscribers. The message belongs to this class from postEvent on and is freed after delivery.
 */
#include "CTavCliApp.h"

#include "CTavCliAbo.h"
#include "CTavCliMod.h"
#include "CTavCliSes.h"

#include <QMetaObject>
#include <QMutexLocker>

CTavCliApp::CTavCliApp(CTavCliSes* session, QObject* parent) : QObject(parent), m_session(session)
{
    if (m_session)
        m_session->setEventHandler([this](MDXCliParam* msg) { postEvent(msg); });
}

CTavCliApp::~CTavCliApp()
{
    // After this returns no server thread is inside postEvent any more.
    if (m_session)
        m_session->setEventHandler(nullptr);
    // With the handler removed the session adds nothing more, so this empties the queue for good.
    QMutexLocker g(&m_pendingLock);
    for (MDXCliParam* msg : qAsConst(m_pending))
        MDXPrmFree(msg);
    m_pending.clear();
}

void CTavCliApp::log(int level, const QString& source, const QString& text)
{
    {
        QMutexLocker g(&m_logLock);
        m_log.append(TavLogLine{level, source, text});
        while (m_log.size() > logLimit)
            m_log.removeFirst();
    }
    // Emitted after the lock is released, so a directly connected slot can call logLines or
    // clearLog without blocking on it.
    emit logged(level, source, text);
}

QList<TavLogLine> CTavCliApp::logLines() const
{
    QMutexLocker g(&m_logLock);
    return m_log;
}

void CTavCliApp::clearLog()
{
    QMutexLocker g(&m_logLock);
    m_log.clear();
}

// The result 1 says that the request was signalled, not that anything ran.
int CTavCliApp::run(int flag, const QByteArray& kind, const QByteArray& text)
{
    emit runRequested(flag, kind, text);
    return 1;
}

void CTavCliApp::subscribe(CTavCliAbo* abo)
{
    if (abo && !m_subscribers.contains(abo))
        m_subscribers.append(abo);
}

void CTavCliApp::unsubscribe(CTavCliAbo* abo)
{
    m_subscribers.removeAll(abo);
}

void CTavCliApp::postEvent(MDXCliParam* msg)
{
    if (!msg)
        return;
    {
        QMutexLocker g(&m_pendingLock);
        m_pending.append(msg);
    }
    // One queued call per message; a message whose call is dropped with the
    // application is freed by the destructor.
    QMetaObject::invokeMethod(this, [this] { deliverNextPending(); }, Qt::QueuedConnection);
}

// Finding the queue empty is no error. The message is taken out under the lock but delivered
// outside it, so postEvent is not held up by a slow module.
void CTavCliApp::deliverNextPending()
{
    MDXCliParam* msg = nullptr;
    {
        QMutexLocker g(&m_pendingLock);
        if (m_pending.isEmpty())
            return;
        msg = m_pending.takeFirst();
    }
    deliverEvent(msg);
}

// Takes the message over and frees it in the end, even when field 1 gives no event number. Modules
// share the one message, so its pointer must not be kept after MessageData returns.
void CTavCliApp::deliverEvent(MDXCliParam* msg)
{
    if (!msg)
        return;
    int32_t event = 0;
    const MDXFld* fld = MDRFldByNum(msg, 1);
    if (fld && MDRGetAsInt32(fld, msg, &event) == MDX_OK) {
        // A module may destroy another (or itself) inside MessageData: only
        // modules still subscribed when their turn comes are called.
        const QList<CTavCliAbo*> receivers = m_subscribers;
        for (CTavCliAbo* abo : receivers) {
            if (!m_subscribers.contains(abo) || !abo->isSubscribed(event) || !abo->module())
                continue;
            try {
                abo->module()->MessageData(msg);
            } catch (...) {
                // An exception is logged and the loop goes on, so one failing module does not keep
                // the event from the others.
                log(2, QStringLiteral("CTavCliApp::deliverEvent"),
                    QStringLiteral("Исключение в обработчике события %1").arg(event));
            }
        }
    }
    MDXPrmFree(msg);
}
