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
// and in the overall figure whole.
class Heartbeat : public QObject {
public:
    Heartbeat();

    void start();
    // Runs the event loop until done() holds (checked every tick) or
    // timeoutMs passed; false on the time-out.
    bool run(const std::function<bool()>& done, int timeoutMs);
    void mark();
    void stop();

    // Milliseconds since start().
    double elapsedMs() const;
    // The longest gap between ticks since start().
    double longestMs() const { return m_longestNs / 1e6; }
    // The longest gap of each phase ended by mark() or stop().
    QList<double> phasesMs() const;

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_phaseStart = 0;
    qint64 m_longestNs = 0;
    qint64 m_phaseLongestNs = 0;
    QList<qint64> m_phases;
    std::function<bool()> m_done;
};
