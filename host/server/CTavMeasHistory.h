#pragma once

#include "TavReportRow.h"

#include <QDateTime>
#include <QVector>

// The history of a measurement of the "DMS results" report, as the demo's
// retrospective shows it: made up from the row's nominal value and spread
// (a daily swing, a slow drift and a little noise), the same value for the
// same minute whenever and however often it is asked, so that a period
// chosen again draws the same curve.
class CTavMeasHistory {
public:
    struct Sample {
        QDateTime at;
        double value = 0.0;
    };

    explicit CTavMeasHistory(const TavReportRow& row);

    // The value at a moment (its whole minute), rounded to the row's decimals.
    double valueAt(const QDateTime& at) const;
    // Samples from start to end, both included, on a grid of whole minutes
    // fine enough for at most maxSamples points (1 minute up to a week).
    // Empty when end is not after start.
    QVector<Sample> samples(const QDateTime& start, const QDateTime& end, int maxSamples = 240) const;
    // The grid step samples() takes for a period of that many seconds.
    static qint64 stepSeconds(qint64 periodSeconds, int maxSamples);

private:
    // A value in [-1, 1] fixed by the row's key and n.
    double noise(qint64 n, quint64 salt) const;

    TavReportRow m_row;
    quint64 m_seed = 0;
};
