#include "FifoWatchdog.h"

#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FifoWatchdog::FifoWatchdog(const QString& path, int graceMs)
    : m_path(path), m_graceMs(graceMs)
{
    m_created = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

FifoWatchdog::~FifoWatchdog()
{
    disarm();
    if (m_created)
        ::unlink(QFile::encodeName(m_path).constData());
}

void FifoWatchdog::arm()
{
    disarm();
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_armed = true;
    }
    m_fired = false;
    m_thread = std::thread([this] { watch(m_graceMs); });
}

void FifoWatchdog::disarm()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_armed = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool FifoWatchdog::hasReader() const
{
    // Opening the writing end without blocking succeeds only while a reader has it open.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void FifoWatchdog::watch(int graceMs)
{
    std::unique_lock<std::mutex> g(m_lock);
    if (m_wake.wait_for(g, std::chrono::milliseconds(graceMs), [this] { return !m_armed; }))
        return;
    // A slow step is no fault; a reader blocked on the pipe is. Opening the
    // writing end tells which (it succeeds only while a reader has the pipe
    // open) and releases that reader, which then reads end-of-file.
    const auto start = std::chrono::steady_clock::now();
    bool stuck = false;
    for (;;) {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            m_fired = true;
            stuck = true;
        }
        if (m_wake.wait_for(g, std::chrono::milliseconds(100), [this] { return !m_armed; }))
            return;
        if (stuck && std::chrono::steady_clock::now() - start > std::chrono::seconds(30))
            break;
    }
    std::fprintf(stderr, "FifoWatchdog: the GUI thread is stuck on %s\n", QFile::encodeName(m_path).constData());
    std::abort();
}
