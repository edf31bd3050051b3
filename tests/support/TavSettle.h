#pragma once

#include "CTavDocumentPreparer.h"
#include "CTavViewHtml.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

// The one wait for a document request, shared by the tests, benchmarks,
// fuzz targets and the picture tool: the event loop turns until the
// window's preparer has nothing pending (the request shown, superseded,
// refused or failed: lastOutcome() says which), then the deletion of a
// replaced document runs too. A request that never settles is an error of
// its own: it is written to standard error, naming what was waited for,
// and the answer is false, so that whoever loads fails loudly.
inline bool tavWaitSettled(CTavDocumentPreparer* preparer, int timeoutMs = 60000, const char* what = "document")
{
    if (!preparer) {
        std::fprintf(stderr, "tavWaitSettled: %s: the window has no document preparer\n", what);
        return false;
    }
    // Sleeps in the event loop's own wait, which the worker's handover ends
    // at once (the tick bounds each sleep): no fixed sleeps, as fuzz targets
    // and benchmarks need.
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(5);
    while (preparer->isPending()) {
        if (clock.elapsed() > timeoutMs) {
            std::fprintf(stderr, "tavWaitSettled: %s not settled within %d ms\n", what, timeoutMs);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

inline bool tavWaitSettled(CTavViewHtml* view, int timeoutMs = 60000, const char* what = "document")
{
    return tavWaitSettled(view ? view->m_preparer : nullptr, timeoutMs, what);
}

// The same, and the request must have ended as expected.
inline bool tavWaitOutcome(CTavViewHtml* view, CTavDocumentPreparer::Outcome expected, int timeoutMs = 60000,
                           const char* what = "document")
{
    if (!tavWaitSettled(view, timeoutMs, what))
        return false;
    const CTavDocumentPreparer::Outcome outcome = view->m_preparer->lastOutcome();
    if (outcome != expected) {
        std::fprintf(stderr, "tavWaitSettled: %s settled as %d, not %d\n", what, int(outcome), int(expected));
        return false;
    }
    return true;
}
