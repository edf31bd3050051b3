#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// A named pipe for tests that must never be opened. Should the GUI thread
// block opening it for reading, the watchdog releases it after the grace
// time (opening the writing end) so the test goes on and reports it
// (fired()); if the process is still stuck half a minute later, it aborts
// instead of hanging. A step that is merely slow does not fire it.
class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString& path, int graceMs = 5000);
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool created() const { return m_created; }
    QString path() const { return m_path; }
    // Arms the watchdog for one step of the test; disarm() ends it.
    void arm();
    void disarm();
    bool fired() const { return m_fired.load(); }
    // True when some reader has the pipe open right now.
    bool hasReader() const;

private:
    void watch(int graceMs);

    QString m_path;
    bool m_created = false;
    int m_graceMs = 5000;
    std::atomic<bool> m_fired{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_armed = false;
    std::thread m_thread;
};
