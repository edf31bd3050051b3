#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

// A 1 ms tick on the GUI thread while it runs the event loop: the longest
// gap between two ticks is the longest the thread kept anything else (an
// input event, a paint) waiting. start() is the first tick; work done
// synchronously after it and before run() counts as one gap. mark() ends a
// phase (say: up to the document being shown), so that the longest gap of
// each phase is known too; a gap a mark cuts counts in both phases in part
// and in the overall figure whole. note() marks the gap under way (say: a
// document being destroyed): its length, and the part of it from note() on,
// are known once the next tick came.
class Heartbeat : public QObject {
public:
    Heartbeat();

    void start();
    // Runs the event loop until done() holds (checked every tick) or
    // timeoutMs passed; false on the time-out.
    bool run(const std::function<bool()>& done, int timeoutMs);
    void mark();
    void note();
    void stop();

    // Milliseconds since start().
    double elapsedMs() const;
    // The longest gap between ticks since start().
    double longestMs() const { return m_longestNs / 1e6; }
    // The longest gap of each phase ended by mark() or stop().
    QList<double> phasesMs() const;
    // The gap note() fell in, and its part from note() on; -1 before
    // note() or while it lasts.
    double notedMs() const { return m_notedNs / 1e6; }
    double notedTailMs() const { return m_notedTailNs / 1e6; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_phaseStart = 0;
    qint64 m_longestNs = 0;
    qint64 m_phaseLongestNs = 0;
    qint64 m_notedAt = -1;
    qint64 m_noteTime = -1;
    qint64 m_notedNs = -1000000;
    qint64 m_notedTailNs = -1000000;
    QList<qint64> m_phases;
    std::function<bool()> m_done;
};
