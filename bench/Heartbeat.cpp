/*
 * Each timer tick measures the time since the tick before it and keeps the maximum, overall and
 * for the current phase. Times are held as nanoseconds on one clock that start() resets, and the
 * getters convert them to milliseconds. start() has to come first, since it starts both clock and
 * timer.
 */
#include "Heartbeat.h"

#include <QEventLoop>

#include <algorithm>

Heartbeat::Heartbeat()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &Heartbeat::tick);
}

void Heartbeat::start()
{
    m_clock.start();
    m_lastTick = 0;
    m_phaseStart = 0;
    m_longestNs = 0;
    m_phaseLongestNs = 0;
    m_notedAt = -1;
    // Reads as -1 ms once divided by 1e6; tick() takes a negative value as not yet measured.
    m_notedNs = -1000000;
    m_notedTailNs = -1000000;
    m_phases.clear();
    m_timer.start();
}

bool Heartbeat::run(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Checked on each tick: the loop ends within a millisecond of done.
    m_done = [&] {
        if (done())
            loop.quit();
        return true;
    };
    deadline.start(timeoutMs);
    loop.exec();
    // The lambda refers to the local loop and to done, so a later tick must not call it.
    m_done = nullptr;
    return done();
}

void Heartbeat::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_longestNs = std::max(m_longestNs, now - m_lastTick);
    // With a tick at 10 ms, mark() at 14 and the next tick at 20, the ended phase gets 4, the new
    // one 6, the overall figure 10.
    m_phaseLongestNs = std::max(m_phaseLongestNs, now - std::max(m_lastTick, m_phaseStart));
    if (m_notedAt >= 0 && m_notedNs < 0) {
        m_notedNs = now - m_notedAt;
        m_notedTailNs = now - m_noteTime;
    }
    m_lastTick = now;
    if (m_done)
        m_done();
}

void Heartbeat::mark()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_phases.append(std::max(m_phaseLongestNs, now - std::max(m_lastTick, m_phaseStart)));
    m_phaseLongestNs = 0;
    m_phaseStart = now;
}

void Heartbeat::note()
{
    m_notedAt = m_lastTick;
    m_noteTime = m_clock.nsecsElapsed();
    m_notedNs = -1000000;
    m_notedTailNs = -1000000;
}

void Heartbeat::stop()
{
    // Closes the gap under way, which mark() alone would leave out of the overall figure.
    tick();
    mark();
    m_timer.stop();
}

double Heartbeat::elapsedMs() const
{
    return m_clock.nsecsElapsed() / 1e6;
}

QList<double> Heartbeat::phasesMs() const
{
    QList<double> phases;
    for (qint64 ns : m_phases)
        phases.append(ns / 1e6);
    return phases;
}
