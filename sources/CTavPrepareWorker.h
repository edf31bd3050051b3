#pragma once

#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>

#include <functional>

// The one thread that prepares and deletes the module's documents, for
// every window of the process, one task after the other.
//
// A text layout keeps the font engines of the thread it was made on, and
// those engines use that thread's font library: the thread must outlive
// every document it laid out, so it never ends. When the application ends
// (its post routines, or the library's unloading), it finishes what is
// queued and is then left waiting; later tasks run on the caller's thread.
// It has no event loop: nothing it makes runs timers there.
class CTavPrepareWorker : public QThread {
    Q_OBJECT
public:
    // The worker, started on first use.
    static CTavPrepareWorker* instance();

    // Queues task; it runs on the worker, after everything queued before.
    // Once the worker is closed, task runs here and now.
    void post(std::function<void()> task);

    // Waits until everything queued so far has run.
    void drain();
    // Waits until everything queued has run, then takes no more tasks.
    static void close();

protected:
    void run() override;

private:
    CTavPrepareWorker();
    ~CTavPrepareWorker() override;

    QMutex m_mutex;
    QWaitCondition m_wake;   // a task was queued
    QWaitCondition m_idle;   // the queue ran empty
    QQueue<std::function<void()>> m_tasks;
    bool m_busy = false;
    bool m_closed = false;
};
