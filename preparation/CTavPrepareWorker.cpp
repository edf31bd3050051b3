/*
 * Runs queued tasks on a small set of low-priority threads that start on demand and stay for the
 * life of the process. pick chooses the least loaded thread, post fills its queue, run empties it
 * one task at a time, and drain and close sleep on m_idle until run reports an empty queue. Only
 * pick holds g_workersMutex while it takes a worker's m_mutex; the functions that wait copy the
 * list first, so a long wait does not hold up pick.
 */
#include "CTavPrepareWorker.h"

#include <QCoreApplication>
#include <QList>

#include <atomic>

namespace {

std::mutex g_workersMutex;
std::atomic<bool> g_closing{false};
QList<CTavPrepareWorker*> g_workers;   // only ever grows

// The process ending without the application's end (the library itself
// is never unmapped): close all the same.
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

CTavPrepareWorker* CTavPrepareWorker::pick()
{
    std::unique_lock<std::mutex> lock(g_workersMutex);
    CTavPrepareWorker* best = nullptr;
    int bestLoad = 0;
    for (CTavPrepareWorker* worker : qAsConst(g_workers)) {
        std::unique_lock<std::mutex> workerLock(worker->m_mutex);
        if (!best || worker->m_load < bestLoad) {
            best = worker;
            bestLoad = worker->m_load;
        }
    }
    // With 8 ideal threads the limit is qBound(1, 7, 4) = 4, with 2 it is 1. A new thread starts
    // only while every existing one has work and the limit is not reached.
    const int limit = qBound(1, QThread::idealThreadCount() - 1, kMaxWorkers);
    if (best && (bestLoad == 0 || g_workers.size() >= limit))
        return best;
    if (g_workers.isEmpty())
        qAddPostRoutine(&CTavPrepareWorker::close);
    auto* worker = new CTavPrepareWorker;
    worker->start(QThread::LowPriority);
    g_workers.append(worker);
    return worker;
}

void CTavPrepareWorker::post(std::function<void()> task)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_closed) {
            try {
                // Copied rather than moved, so that task is still whole for the call below if
                // enqueue throws; m_load grows only after success.
                m_tasks.enqueue(task);
                ++m_load;
                m_wake.notify_one();
                return;
            } catch (...) {
                // Not queued: run here below.
            }
        }
    }
    task();
}

void CTavPrepareWorker::waitIdle(std::unique_lock<std::mutex>& lock)
{
    m_idle.wait(lock, [this] { return !m_busy && m_tasks.isEmpty(); });
}

void CTavPrepareWorker::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    waitIdle(lock);
}

void CTavPrepareWorker::drainAll()
{
    QList<CTavPrepareWorker*> workers;
    {
        std::unique_lock<std::mutex> lock(g_workersMutex);
        workers = g_workers;
    }
    for (CTavPrepareWorker* worker : qAsConst(workers))
        worker->drain();
}

bool CTavPrepareWorker::closing()
{
    return g_closing.load();
}

void CTavPrepareWorker::close()
{
    g_closing = true;
    QList<CTavPrepareWorker*> workers;
    {
        std::unique_lock<std::mutex> lock(g_workersMutex);
        workers = g_workers;
    }
    for (CTavPrepareWorker* worker : qAsConst(workers)) {
        std::unique_lock<std::mutex> lock(worker->m_mutex);
        // A parked worker keeps m_busy true for good, so m_parked must end the wait too. m_closed
        // is set under the same lock, so no task is queued in between.
        worker->m_idle.wait(lock, [worker] { return worker->m_parked || (!worker->m_busy && worker->m_tasks.isEmpty()); });
        worker->m_closed = true;
    }
}

int CTavPrepareWorker::parkedWorkers()
{
    QList<CTavPrepareWorker*> workers;
    {
        std::unique_lock<std::mutex> lock(g_workersMutex);
        workers = g_workers;
    }
    int parked = 0;
    for (CTavPrepareWorker* worker : qAsConst(workers)) {
        std::unique_lock<std::mutex> lock(worker->m_mutex);
        parked += worker->m_parked ? 1 : 0;
    }
    return parked;
}

void CTavPrepareWorker::parkIfClosing()
{
    if (!g_closing.load())
        return;
    auto* worker = qobject_cast<CTavPrepareWorker*>(QThread::currentThread());
    if (!worker)
        return;
    std::unique_lock<std::mutex> lock(worker->m_mutex);
    worker->m_parked = true;
    worker->m_idle.notify_all();
    // Never told: the process ends with this thread here.
    for (;;)
        worker->m_never.wait(lock);
}

void CTavPrepareWorker::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (m_tasks.isEmpty()) {
            m_busy = false;
            m_idle.notify_all();
            m_wake.wait(lock);
        }
        std::function<void()> task = m_tasks.dequeue();
        m_busy = true;
        lock.unlock();
        // Tasks keep their own exceptions; one that escapes ends here.
        try {
            task();
        } catch (...) {
        }
        // Destroys the worker's copy of what the task captured while the lock is off and m_busy is
        // still true, so drain returns only after that copy is gone.
        task = nullptr;
        lock.lock();
        --m_load;
    }
}
