/*
 * One flag, raised by each step and lowered by the watched widget's next paint event, links the
 * two methods.
 */
#include "CTavPaintWatch.h"

#include <QEvent>
#include <QWidget>

CTavPaintWatch::CTavPaintWatch(QWidget* watched, QObject* parent)
    : QObject(parent)
{
    watched->installEventFilter(this);
}

bool CTavPaintWatch::stepBeforePaint()
{
    // Read before raising: a second step without a paint gets true.
    const bool unpainted = m_stepSincePaint;
    m_stepSincePaint = true;
    return unpainted;
}

bool CTavPaintWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        m_stepSincePaint = false;
    return QObject::eventFilter(watched, event);
}
