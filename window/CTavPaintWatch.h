#pragma once

#include <QObject>

class QEvent;
class QWidget;

// Watches the paints of one widget, so that a step can ask whether the
// previous step has reached the screen yet.
class CTavPaintWatch : public QObject {
    Q_OBJECT
public:
    CTavPaintWatch(QWidget* watched, QObject* parent);

    // Marks a new step; true when the previous step has not been painted.
    bool stepBeforePaint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_stepSincePaint = false;
};
