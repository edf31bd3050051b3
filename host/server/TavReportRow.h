#pragma once

#include <QString>

// One measurement of the "DMS results" report, as the data model lists it.
struct TavReportRow {
    QString key;          // the object's key: the row's keylink= anchor
    QString section;      // group heading (substation, feeder)
    QString name;
    QString unit;
    double value = 0.0;   // nominal value
    double spread = 0.0;  // relative deviation of generated values (0.02: ±2 %)
    int decimals = 2;
    double low = 0.0;     // limits; equal limits mean none
    double high = 0.0;
};
