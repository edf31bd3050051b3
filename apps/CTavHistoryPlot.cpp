/*
 * Draws a line chart of measured values over time, with a grid, labels, limits and period marks,
 * painted directly on the widget. setSeries stores the data and fixes the padded value range,
 * setMessage swaps the data for a text, and both schedule a repaint. paintEvent then works from
 * that stored state alone: it picks round tick steps with valueTicks and timeStep, derives the
 * plot rectangle from the font's height and label widths, and maps times and values to pixels.
 * Later layers cover earlier ones, from grid through limits and values to the frame and bounds.
 */
#include "CTavHistoryPlot.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace {

// Fixes the number format of the labels, so the decimal separator is a comma whatever the system
// locale is.
const QLocale kRu(QLocale::Russian, QLocale::Russia);

} // namespace

CTavHistoryPlot::CTavHistoryPlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("historyPlot"));
    // The background is filled by Qt from the palette's Window colour set below; paintEvent relies
    // on that and draws no background itself.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    setPalette(p);
}

void CTavHistoryPlot::setSeries(const QVector<CTavMeasHistory::Sample>& samples, const QDateTime& start,
                                const QDateTime& end, const QString& unit, double low, double high, int decimals)
{
    m_samples = samples;
    m_start = start;
    m_end = end;
    m_unit = unit;
    m_low = low;
    m_high = high;
    m_decimals = decimals;
    // A message left from setMessage would win over the samples in paintEvent, so new data has to
    // clear it.
    m_message.clear();
    // Starting from the infinities lets the first sample replace both ends. With no samples and no
    // limits they stay infinite, and the check further down falls back to 0..1.
    double lo = qInf();
    double hi = -qInf();
    for (const auto& s : samples) {
        lo = qMin(lo, s.value);
        hi = qMax(hi, s.value);
    }
    if (high > low) {
        lo = qMin(lo, low);
        hi = qMax(hi, high);
    }
    if (!qIsFinite(lo) || !qIsFinite(hi)) {
        lo = 0.0;
        hi = 1.0;
    }
    // A little room above and below, and some height for a flat line.
    const double span = hi - lo;
    // Values 10 to 20 get a margin of 0.6 and an axis of 9.4 to 20.6. A flat 100 gets 5 (95 to
    // 105) and a flat 0 gets 1 (-1 to 1). The margin keeps m_max above m_min, which the division
    // in paintEvent's yAt depends on.
    const double pad = span > 0 ? span * 0.06 : qMax(std::abs(hi) * 0.05, 1.0);
    m_min = lo - pad;
    m_max = hi + pad;
    update();
}

void CTavHistoryPlot::setMessage(const QString& text)
{
    // The period, unit, limits and axis range keep their old values; paintEvent returns before
    // using them while there are no samples.
    m_samples.clear();
    m_message = text;
    update();
}

QVector<double> CTavHistoryPlot::valueTicks(double lo, double hi, int count)
{
    QVector<double> ticks;
    if (!(hi > lo) || count < 1)
        return ticks;
    // For 9.4 to 20.6 with a count of 5, raw is 2.24 and power is 1. The factors 1 and 2 fall
    // short and 5 fits, so the step is 5 and the ticks are 10, 15 and 20.
    const double raw = (hi - lo) / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Used when raw exceeds five times the power: a raw step of 7 becomes 10.
    double step = power * 10.0;
    for (const double f : {1.0, 2.0, 5.0}) {
        if (power * f >= raw) {
            step = power * f;
            break;
        }
    }
    // Repeated addition gathers rounding error. The small tolerance keeps a last tick that lands
    // just above hi, and a value that should be zero is stored as exactly 0 so that its label
    // shows no stray minus sign.
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
        ticks.append(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

qint64 CTavHistoryPlot::timeStep(qint64 periodSeconds, int count)
{
    static const qint64 minutes[] = {1, 2, 5, 10, 15, 20, 30, 60, 120, 180, 360, 720, 1440, 2880, 10080, 43200};
    // The table ascends, so the first match is the finest step that fits. An hour with a count of
    // 6 gives 60, 30 and 12 steps for 1, 2 and 5 minutes, then 6 for 10 minutes, so 600 is
    // returned.
    for (const qint64 m : minutes) {
        if (periodSeconds / (m * 60) <= count)
            return m * 60;
    }
    // Periods too long for every entry get the largest step, and may then have more ticks than
    // count.
    return minutes[sizeof minutes / sizeof minutes[0] - 1] * 60;
}

void CTavHistoryPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    const QFontMetrics fm(font());
    const int line = fm.height();

    if (!m_message.isEmpty() || m_samples.isEmpty()) {
        p.setPen(text);
        p.drawText(rect().adjusted(line, line, -line, -line), Qt::AlignCenter | Qt::TextWordWrap,
                   m_message.isEmpty() ? QStringLiteral("Нет значений за период") : m_message);
        return;
    }

    // Allows one tick for every three text lines of widget height, but at least two: 360 px with
    // 16 px lines asks for 7.
    const QVector<double> ticks = valueTicks(m_min, m_max, qMax(2, height() / (line * 3)));
    // The left margin must hold the widest of the unit and the tick labels, so the ticks are
    // computed before the plot rectangle.
    int labelWidth = fm.horizontalAdvance(m_unit);
    for (const double v : ticks)
        labelWidth = qMax(labelWidth, fm.horizontalAdvance(kRu.toString(v, 'f', qMax(0, m_decimals))));
    // Room: value labels on the left, the bounds' labels above, the time
    // labels and the axis title below.
    const QRect plot = rect().adjusted(labelWidth + line, line * 2 + line / 2, -line * 2, -(line * 3));
    if (plot.width() < 40 || plot.height() < 40)
        return;
    const qint64 t0 = m_start.toMSecsSinceEpoch();
    const qint64 t1 = m_end.toMSecsSinceEpoch();
    // At least 1 ms, so that a period whose start equals its end does not divide by zero in xAt.
    const double spanMs = double(qMax<qint64>(1, t1 - t0));
    auto xAt = [&](const QDateTime& at) { return plot.left() + plot.width() * double(at.toMSecsSinceEpoch() - t0) / spanMs; };
    // Pixel rows grow downwards, hence the subtraction from the bottom edge: m_min lands on the
    // bottom and larger values higher up.
    auto yAt = [&](double v) { return plot.bottom() - plot.height() * (v - m_min) / (m_max - m_min); };

    // Grid and value axis labels.
    const QColor grid(0xe3, 0xe7, 0xee);
    p.setPen(QPen(grid, 1));
    for (const double v : ticks) {
        const double y = yAt(v);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p.setPen(text);
    for (const double v : ticks) {
        const double y = yAt(v);
        p.drawText(QRectF(0, y - line / 2.0, plot.left() - line / 2.0, line), Qt::AlignRight | Qt::AlignVCenter,
                   kRu.toString(v, 'f', qMax(0, m_decimals)));
    }
    if (!m_unit.isEmpty())
        p.drawText(QRectF(0, plot.top() - line * 1.4, plot.left() - line / 2.0, line), Qt::AlignRight | Qt::AlignVCenter,
                   m_unit);

    // Time axis: ticks on whole steps of local time, labelled with the
    // time (and the day when the period spans more than one).
    const qint64 periodSec = (t1 - t0) / 1000;
    // The count is how many of the longest labels, each with one text line's height as a gap, fit
    // across the plot.
    const qint64 step = timeStep(periodSec, qMax(2, plot.width() / (fm.horizontalAdvance(QStringLiteral("00.00 00:00")) + line)));
    const bool days = m_start.date() != m_end.date();
    const qint64 offset = m_start.offsetFromUtc();
    // Rounding is done in local seconds and then shifted back. At UTC+3 with a 6-hour step, a
    // start at 03:30 local gives a first tick at 06:00 local, which is 03:00 UTC. A start exactly
    // on a step moves on to the next one.
    const qint64 first = ((t0 / 1000 + offset) / step + 1) * step - offset;
    for (qint64 s = first; s * 1000 < t1; s += step) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(s);
        const double x = xAt(at);
        // Ticks close to either edge are dropped together with their grid lines, which leaves the
        // edges to the period's bounds.
        if (x - plot.left() < line || plot.right() - x < line)
            continue;
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(text);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + line / 3.0));
        // The dates decide, not the length: 23:00 to 01:00 already shows the day. Steps of a day
        // or more leave the time out.
        const QString label = at.toString(!days ? QStringLiteral("HH:mm")
                                          : step >= 86400 ? QStringLiteral("dd.MM")
                                                          : QStringLiteral("dd.MM HH:mm"));
        p.drawText(QRectF(x - line * 3, plot.bottom() + line / 2.0, line * 6, line), Qt::AlignHCenter | Qt::AlignTop,
                   label);
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + line * 1.6, plot.width(), line), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Время"));

    // Limits, dashed, named at the right end.
    if (m_high > m_low) {
        const QColor limit(0xb0, 0x00, 0x00);
        p.setPen(QPen(limit, 1.2, Qt::DashLine));
        for (const double v : {m_low, m_high}) {
            const double y = yAt(v);
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        p.setPen(limit);
        p.drawText(QRectF(plot.left(), yAt(m_high) - line * 1.1, plot.width() - line / 2.0, line),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("верхний предел %1").arg(kRu.toString(m_high, 'f', m_decimals)));
        p.drawText(QRectF(plot.left(), yAt(m_low) + line * 0.1, plot.width() - line / 2.0, line),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("нижний предел %1").arg(kRu.toString(m_low, 'f', m_decimals)));
    }

    // The values.
    QPainterPath path;
    // Points are joined in the order of the vector, without sorting, so the samples have to come
    // in time order.
    for (int i = 0; i < m_samples.size(); ++i) {
        const QPointF pt(xAt(m_samples.at(i).at), yAt(m_samples.at(i).value));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x9a), 1.6));
    p.drawPath(path);

    // The frame, and the period's bounds: its two vertical edges, labelled.
    p.setPen(QPen(text, 1));
    p.drawRect(plot);
    const QColor bound(0x1b, 0x7a, 0x1b);
    p.setPen(QPen(bound, 2));
    // Drawn after the frame and wider than it, so the green edges stay visible over its sides.
    p.drawLine(plot.topLeft(), plot.bottomLeft());
    p.drawLine(plot.topRight(), plot.bottomRight());
    p.setPen(bound);
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    p.drawText(QRectF(plot.left(), plot.top() - line * 1.4, plot.width() / 2.0, line), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("начало %1").arg(m_start.toString(format)));
    p.drawText(QRectF(plot.center().x(), plot.top() - line * 1.4, plot.width() / 2.0, line),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("конец %1").arg(m_end.toString(format)));
}
