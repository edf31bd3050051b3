#pragma once

// Measurement helpers the benchmark programs share: what the process holds
// (from /proc/self/status) and how long the GUI thread keeps busy.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>

namespace bench {

// One "Vm...:" figure of this process in kB (VmRSS resident now, VmHWM the
// peak so far), -1 when it cannot be read.
inline long procStatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

inline long vmRSS()
{
    return procStatusKb("VmRSS");
}

inline long vmHWM()
{
    return procStatusKb("VmHWM");
}

// Turns the event loop until it has had nothing to do five times in a row,
// 5 ms apart. longestMs grows to the longest single turn; returns the time
// slept in between, which the caller leaves out of the GUI thread's block.
inline qint64 runUntilIdle(qint64& longestMs)
{
    qint64 idleMs = 0;
    for (int quiet = 0; quiet < 5;) {
        QElapsedTimer slice;
        slice.start();
        const bool busy = QCoreApplication::instance()->eventDispatcher()->processEvents(QEventLoop::AllEvents);
        longestMs = std::max(longestMs, slice.elapsed());
        if (busy) {
            quiet = 0;
        } else {
            ++quiet;
            QTest::qSleep(5);
            idleMs += 5;
        }
    }
    return idleMs;
}

// Runs the event loop until nothing is left to do (posted events, the
// layout's and the scroll area's timers).
inline void settle()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    int quiet = 0;
    while (quiet < 3) {
        QCoreApplication::sendPostedEvents();
        if (dispatcher->processEvents(QEventLoop::AllEvents)) {
            quiet = 0;
        } else {
            ++quiet;
            QTest::qSleep(4);
        }
    }
}

} // namespace bench
