#pragma once

#include "TavReportRow.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>

#include <random>

// The "DMS results" report: an HTML table of measurement values, one
// keylink= anchor per measurement, freshly generated on every call.
class CTavDmsReport {
public:
    explicit CTavDmsReport(quint32 seed = 1);

    // UTF-8 HTML of the report for the rows at the given time.
    QByteArray generate(const QVector<TavReportRow>& rows, const QDateTime& at);
    // The value a row shows this time: nominal plus a random deviation.
    double nextValue(const TavReportRow& row);

private:
    std::mt19937 m_random;
};
