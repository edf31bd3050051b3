#pragma once

#include "CTavMeasHistory.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <QWidget>

// A measurement's values over a period, drawn: the time axis spans the
// period exactly (its bounds marked and labelled at both ends), the value
// axis the values and the measurement's limits, which are drawn dashed.
// Without values it says why in the middle. Object name "historyPlot".
class CTavHistoryPlot : public QWidget {
    Q_OBJECT
public:
    explicit CTavHistoryPlot(QWidget* parent = nullptr);

    // What is drawn; limits equal to each other mean none.
    void setSeries(const QVector<CTavMeasHistory::Sample>& samples, const QDateTime& start, const QDateTime& end,
                   const QString& unit, double low, double high, int decimals);
    // Nothing to draw, and why.
    void setMessage(const QString& text);

    QString message() const { return m_message; }
    int sampleCount() const { return m_samples.size(); }
    // The value axis' range after setSeries (limits and values, with a margin).
    double axisMin() const { return m_min; }
    double axisMax() const { return m_max; }

    // Tick values of a range: multiples of 1, 2 or 5 times a power of ten,
    // about count of them, all within [lo, hi].
    static QVector<double> valueTicks(double lo, double hi, int count);
    // Tick step of the time axis, in seconds, for about count ticks over a
    // period of that many seconds (whole minutes, hours or days).
    static qint64 timeStep(qint64 periodSeconds, int count);

    QSize sizeHint() const override { return QSize(640, 360); }
    QSize minimumSizeHint() const override { return QSize(320, 200); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<CTavMeasHistory::Sample> m_samples;
    QDateTime m_start;
    QDateTime m_end;
    QString m_unit;
    double m_low = 0.0;
    double m_high = 0.0;
    int m_decimals = 2;
    double m_min = 0.0;
    double m_max = 1.0;
    QString m_message;
};
