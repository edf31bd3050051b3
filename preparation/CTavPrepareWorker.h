#pragma once

#include <QQueue>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>

// A thread that prepares the module's documents, one task after the other
// (a document it hands over is the GUI thread's from then on; one it
// made for nothing it deletes itself). The process has a few, shared by every window: a long
// report in one window does not keep another's short one waiting.
//
// A text layout keeps the font engines of the thread it was made on, and
// those engines use that thread's font library: a worker must outlive
// every document it laid out, so it never ends (and the library is never
// unmapped: it is linked nodelete). When the application ends (its post
// routines), each finishes what is queued and is then left waiting; later
// tasks run on the caller's thread.
// A worker has no event loop: nothing it makes runs timers there.
// The application's end does not wait for a layout under way: the worker
// stops inside it (parkIfClosing); a parse under way it waits for.
class CTavPrepareWorker : public QThread {
    Q_OBJECT
public:
    // How many workers the process may have.
    static constexpr int kMaxWorkers = 4;

    // The worker with the least to do, started on first use.
    static CTavPrepareWorker* pick();

    // Queues task; it runs on the worker, after everything queued before.
    // Once the worker is closed, or when it cannot be queued (memory),
    // task runs here and now.
    void post(std::function<void()> task);

    // Waits until everything queued so far has run.
    void drain();
    // Waits until everything queued on every worker so far has run.
    static void drainAll();
    // Waits until everything queued has run on every worker, then they
    // take no more tasks. From its start closing() is true: the tasks drop
    // what they prepare at their next step, so the wait is the rest of the
    // step under way (a step inside the toolkit cannot be cut short: a
    // worker still in it when the application tears its fonts down would
    // take the process with it).
    static void close();
    static bool closing();
    // On a worker, once close() has begun: stops this thread for good, at a
    // point where it holds nothing another thread waits for (the layout's
    // questions to its paint device, CTavLayoutDevice). close() does not
    // wait for a stopped worker; the process ends with it stopped.
    static void parkIfClosing();
    // How many workers have stopped so (for tests).
    static int parkedWorkers();

protected:
    void run() override;

private:
    CTavPrepareWorker();
    ~CTavPrepareWorker() override;
    // With m_mutex held by lock: until nothing is queued or running.
    void waitIdle(std::unique_lock<std::mutex>& lock);
    std::condition_variable m_never;   // what a parked worker waits on

    // Standard locks, not the toolkit's: a thread checker sees these.
    std::mutex m_mutex;
    std::condition_variable m_wake;   // a task was queued
    std::condition_variable m_idle;   // the queue ran empty
    QQueue<std::function<void()>> m_tasks;
    int m_load = 0;          // queued and running tasks
    bool m_busy = false;
    bool m_closed = false;
    bool m_parked = false;   // stopped for good in parkIfClosing
};
