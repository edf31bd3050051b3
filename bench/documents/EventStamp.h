#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

// Stamps, in ms on a clock, when an object gets an event of a type: the
// start of the last such event, or of the first one only.
class EventStamp : public QObject {
public:
    enum Which { Last, First };

    EventStamp(QObject* watched, QEvent::Type type, const QElapsedTimer* clock, Which which = Last)
        : m_type(type), m_clock(clock), m_which(which)
    {
        watched->installEventFilter(this);
    }
    double at = -1;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == m_type && (m_which == Last || at < 0))
            at = m_clock->nsecsElapsed() / 1e6;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    const QElapsedTimer* m_clock = nullptr;
    Which m_which = Last;
};
