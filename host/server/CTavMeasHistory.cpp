/*
 * Computes a made-up measurement curve instead of storing one. The constructor turns the row's key
 * into a seed, noise() derives repeatable pseudo-random numbers from it, and valueAt() blends a
 * daily, a slow and a fast part around the nominal value. samples() walks a time grid whose
 * spacing comes from stepSeconds(). Nothing changes after construction, so repeated calls agree.
 */
#include "CTavMeasHistory.h"

#include <QtMath>

namespace {

quint64 mix(quint64 x)
{
    // splitmix64's finaliser: neighbouring inputs give unrelated outputs.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

constexpr qint64 kSlowKnotMinutes = 20;

} // namespace

CTavMeasHistory::CTavMeasHistory(const TavReportRow& row) : m_row(row)
{
    // FNV-1a over the key: the same curve in every run (qHash may be seeded).
    quint64 h = 14695981039346656037ULL;
    for (const char c : row.key.toUtf8()) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    m_seed = mix(h);
}

double CTavMeasHistory::noise(qint64 n, quint64 salt) const
{
    const quint64 r = mix(m_seed ^ mix(quint64(n) ^ salt));
    // The top 53 bits divided by 2^52 lie in [0, 2), so r = 0 gives -1 and r = 2^63 gives 0.
    return double(r >> 11) / double(1ULL << 52) - 1.0;
}

double CTavMeasHistory::valueAt(const QDateTime& at) const
{
    const qint64 minute = at.toSecsSinceEpoch() / 60;
    // Daily swing, peaking at an hour of the key's own.
    const double phase = (noise(0, 0x7a11) + 1.0) * M_PI;
    const double dayPart = double(at.time().msecsSinceStartOfDay()) / 86400000.0;
    const double daily = std::sin(2.0 * M_PI * dayPart + phase);
    // Slow drift: noise on 20 minute knots, eased between them.
    const qint64 knot = minute >= 0 ? minute / kSlowKnotMinutes : (minute - kSlowKnotMinutes + 1) / kSlowKnotMinutes;
    const double t = double(minute - knot * kSlowKnotMinutes) / kSlowKnotMinutes;
    const double ease = (1.0 - std::cos(M_PI * t)) / 2.0;
    const double slow = noise(knot, 0x51c3) * (1.0 - ease) + noise(knot + 1, 0x51c3) * ease;
    const double fast = noise(minute, 0xfa57);
    const double g = 0.5 * daily + 0.35 * slow + 0.15 * fast;   // within [-1, 1]
    const double v = m_row.value * (1.0 + m_row.spread * g);
    const double scale = std::pow(10.0, m_row.decimals);
    return std::round(v * scale) / scale;
}

qint64 CTavMeasHistory::stepSeconds(qint64 periodSeconds, int maxSamples)
{
    static const qint64 minutes[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440, 2880, 10080};
    for (const qint64 m : minutes) {
        // Two samples are kept back for start and end. With maxSamples 240, a day makes 288 steps
        // of 5 minutes, above 238, but 144 of 10 minutes, so the step is 600 s.
        if (periodSeconds / (m * 60) <= qMax(1, maxSamples - 2))
            return m * 60;
    }
    return minutes[sizeof minutes / sizeof minutes[0] - 1] * 60;
}

QVector<CTavMeasHistory::Sample> CTavMeasHistory::samples(const QDateTime& start, const QDateTime& end,
                                                          int maxSamples) const
{
    QVector<Sample> out;
    if (!start.isValid() || !end.isValid() || end <= start)
        return out;
    const qint64 from = start.toSecsSinceEpoch();
    const qint64 to = end.toSecsSinceEpoch();
    const qint64 step = stepSeconds(to - from, maxSamples);
    out.append({start, valueAt(start)});
    // Grid points strictly inside the period, then its end.
    for (qint64 s = (from / step + 1) * step; s < to; s += step) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(s);
        out.append({at, valueAt(at)});
    }
    out.append({end, valueAt(end)});
    return out;
}
