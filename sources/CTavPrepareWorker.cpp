/*
 * Runs posted tasks one after the other on a single background thread, created on first use and
 * not deleted. m_mutex guards the queue, m_busy and m_closed: post enqueues and wakes run, run
 * reports an empty queue through m_idle, and drain and close wait for that report.
 */
#include "CTavPrepareWorker.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace {

QBasicMutex g_instanceMutex;
CTavPrepareWorker* g_instance = nullptr;

// The library unloaded without the application's end: close all the same.
struct CloseAtUnload {
    ~CloseAtUnload() { CTavPrepareWorker::close(); }
};
CloseAtUnload g_closeAtUnload;

} // namespace

CTavPrepareWorker::CTavPrepareWorker()
{
    setObjectName(QStringLiteral("TavPrepareWorker"));
}

// Never called: the worker lives as long as the process.
CTavPrepareWorker::~CTavPrepareWorker() = default;

CTavPrepareWorker* CTavPrepareWorker::instance()
{
    QMutexLocker lock(&g_instanceMutex);
    if (!g_instance) {
        g_instance = new CTavPrepareWorker;
        g_instance->start(QThread::LowPriority);
        qAddPostRoutine(&CTavPrepareWorker::close);
    }
    return g_instance;
}

void CTavPrepareWorker::post(std::function<void()> task)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_closed) {
            m_tasks.enqueue(std::move(task));
            m_wake.wakeOne();
            return;
        }
    }
    // Runs without the lock, so the task may itself call post.
    task();
}

void CTavPrepareWorker::drain()
{
    QMutexLocker lock(&m_mutex);
    // Tasks queued during the wait prolong it. A task must not call this: m_busy stays true while
    // it runs.
    while (m_busy || !m_tasks.isEmpty())
        m_idle.wait(&m_mutex);
}

void CTavPrepareWorker::close()
{
    CTavPrepareWorker* worker = nullptr;
    {
        QMutexLocker lock(&g_instanceMutex);
        worker = g_instance;
    }
    if (!worker)
        return;
    QMutexLocker lock(&worker->m_mutex);
    while (worker->m_busy || !worker->m_tasks.isEmpty())
        worker->m_idle.wait(&worker->m_mutex);
    // Set under the lock that saw the queue empty, so no task slips in between.
    worker->m_closed = true;
}

void CTavPrepareWorker::run()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (m_tasks.isEmpty()) {
            m_busy = false;
            m_idle.wakeAll();
            m_wake.wait(&m_mutex);
        }
        std::function<void()> task = m_tasks.dequeue();
        m_busy = true;
        lock.unlock();
        // Tasks keep their own exceptions; one that escapes ends here.
        try {
            task();
        } catch (...) {
        }
        // Destroys the task's captures on this thread, outside the lock and before m_idle can
        // report the queue as done.
        task = nullptr;
        lock.relock();
    }
}
