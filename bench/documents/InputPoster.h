#pragma once

#include <QElapsedTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Input as the window system delivers it: steps run on a thread of their
// own at set times of a wall clock, each posting events or queued calls to
// GUI objects. A step is posted on time whatever the GUI thread is doing;
// what it posts waits in the GUI thread's queue through a stall, as real
// input does. A GUI-thread timer would instead fire only once the stall is
// over, and never see it.
class InputPoster {
public:
    // step(n) posts the n-th input; it runs on the poster's thread and may
    // only post (QCoreApplication::postEvent, QMetaObject::invokeMethod
    // with Qt::QueuedConnection).
    using Step = std::function<void(int)>;

    explicit InputPoster(const QElapsedTimer* clock);
    ~InputPoster();

    // Posts step(0) at firstMs on the clock, then step(n) every periodMs,
    // count steps in all (count < 0: until stop()).
    void start(double firstMs, double periodMs, int count, Step step);
    // No step after this returns; one under way is finished first.
    void stop();
    // Until every step has been posted (or stop()).
    void wait();
    // The clock's reading when each step was posted, in milliseconds.
    std::vector<double> postedMs() const;

private:
    void run(double firstMs, double periodMs, int count);

    const QElapsedTimer* m_clock;
    Step m_step;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::vector<double> m_posted;
};

inline InputPoster::InputPoster(const QElapsedTimer* clock)
    : m_clock(clock)
{
}

inline InputPoster::~InputPoster()
{
    stop();
}

inline void InputPoster::start(double firstMs, double periodMs, int count, Step step)
{
    stop();
    m_step = std::move(step);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        m_posted.clear();
    }
    m_thread = std::thread([this, firstMs, periodMs, count] { run(firstMs, periodMs, count); });
}

inline void InputPoster::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    wait();
}

inline void InputPoster::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

inline std::vector<double> InputPoster::postedMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted;
}

inline void InputPoster::run(double firstMs, double periodMs, int count)
{
    // The schedule is the clock's, not the steps': a late step does not
    // delay the next one.
    const auto zero = std::chrono::steady_clock::now() - std::chrono::nanoseconds(m_clock->nsecsElapsed());
    for (int n = 0; count < 0 || n < count; ++n) {
        const auto due = zero + std::chrono::microseconds(qint64((firstMs + n * periodMs) * 1000));
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
            return;
        m_posted.push_back(m_clock->nsecsElapsed() / 1e6);
        lock.unlock();
        m_step(n);
    }
}
