#pragma once

#include "TavHostExport.h"
#include "TavMdx.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class CTavCliSes;
class CTavCliAbo;

// One line of the host log.
struct TavLogLine {
    int level = 0;
    QString source;
    QString text;
};

// The client application: owns nothing of the modules, holds the session,
// the log and the event subscriptions, and hands run requests to the host
// program.
class TAVCLIENT_EXPORT CTavCliApp : public QObject {
    Q_OBJECT
public:
    // The session is not owned.
    explicit CTavCliApp(CTavCliSes* session, QObject* parent = nullptr);
    ~CTavCliApp() override;

    CTavCliSes* session() const { return m_session; }

    // Log: kept in memory (the last logLimit lines) and announced through
    // logged(). Thread-safe.
    enum { logLimit = 10000 };
    void log(int level, const QString& source, const QString& text);
    QList<TavLogLine> logLines() const;
    void clearLog();

    // Run request of doCall code 64; the host program connects runRequested.
    int run(int flag, const QByteArray& kind, const QByteArray& text);

    // Event subscriptions; messages reach MessageData of the subscribed
    // modules on the GUI thread, each released afterwards.
    void subscribe(CTavCliAbo* abo);
    void unsubscribe(CTavCliAbo* abo);
    // Thread-safe: hands a message over for delivery on the GUI thread.
    void postEvent(MDXCliParam* msg);
    // Delivers synchronously (GUI thread); takes the message over.
    void deliverEvent(MDXCliParam* msg);

signals:
    void logged(int level, const QString& source, const QString& text);
    void runRequested(int flag, const QByteArray& kind, const QByteArray& text);

private:
    void deliverNextPending();

    CTavCliSes* m_session = nullptr;
    mutable QMutex m_logLock;
    QList<TavLogLine> m_log;
    QList<CTavCliAbo*> m_subscribers;
    QMutex m_pendingLock;
    QList<MDXCliParam*> m_pending;     // posted, not yet delivered
};
