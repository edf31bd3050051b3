/*
 * Builds an HTML report in Russian whose values are randomly generated around given base values,
 * not measured. For each input row, generate draws a value through nextValue, compares it with the
 * row's limits and adds a table line, with a heading line whenever the section changes. The
 * generator seeded in the constructor is shared by all calls, so the values depend on the seed and
 * on how many were drawn before.
 */
#include "CTavDmsReport.h"

#include <QLocale>
#include <QString>

#include <cmath>

CTavDmsReport::CTavDmsReport(quint32 seed) : m_random(seed)
{
}

double CTavDmsReport::nextValue(const TavReportRow& row)
{
    std::normal_distribution<double> dev(0.0, 1.0);
    double d = dev(m_random);
    // Limits the draw to three standard deviations, so the result stays within the share
    // row.spread of row.value. For 200 with spread 0.05, a draw of 1.5 gives 205 and a draw of 4
    // is cut to 3 and gives 210.
    d = std::max(-3.0, std::min(3.0, d));
    const double v = row.value * (1.0 + row.spread * d / 3.0);
    const double scale = std::pow(10.0, row.decimals);
    // Rounds to the decimals shown: 205.1234 with 2 decimals becomes 20512 / 100 = 205.12. The
    // limit test then sees the same number as the reader.
    return std::round(v * scale) / scale;
}

QByteArray CTavDmsReport::generate(const QVector<TavReportRow>& rows, const QDateTime& at)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QString stamp = at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    int warnings = 0;

    QString body;
    body.reserve(rows.size() * 400);
    QString section;
    bool firstSection = true;
    int number = 0;
    for (const TavReportRow& r : rows) {
        // Compares only with the row before, so rows of one section must be adjacent or its
        // heading repeats. The flag gives a first row with an empty section name its heading too.
        if (firstSection || r.section != section) {
            section = r.section;
            firstSection = false;
            body += QStringLiteral("<tr bgcolor=\"#dfe7f1\"><td colspan=\"7\"><b>%1</b></td></tr>\n")
                        .arg(section.toHtmlEscaped());
        }
        ++number;
        const double v = nextValue(r);
        // Equal or reversed limits mean that there is no range: the row shows a dash and counts as
        // normal. A value exactly on a limit is also normal.
        const bool limited = r.high > r.low;
        const bool high = limited && v > r.high;
        const bool low = limited && v < r.low;
        QString state = QStringLiteral("норма");
        QString color = QStringLiteral("#1b7a1b");
        if (high || low) {
            state = high ? QStringLiteral("выше нормы") : QStringLiteral("ниже нормы");
            color = QStringLiteral("#b00000");
            ++warnings;
        }
        // The number fills %1 first, then one call fills %2 to %9 together, so a "%5" inside a
        // name or unit is not taken for a placeholder.
        body += QStringLiteral("<tr><td align=\"right\">%1</td><td><a href=\"keylink=%2\">%3</a></td>"
                               "<td align=\"right\"><b>%4</b></td><td>%5</td><td align=\"center\">%6</td>"
                               "<td align=\"center\">%7</td><td><font color=\"%8\">%9</font></td></tr>\n")
                    .arg(number)
                    .arg(r.key.toHtmlEscaped(), r.name.toHtmlEscaped(), ru.toString(v, 'f', r.decimals),
                         r.unit.toHtmlEscaped(),
                         limited ? ru.toString(r.low, 'f', r.decimals) + QStringLiteral(" … ")
                                       + ru.toString(r.high, 'f', r.decimals)
                                 : QStringLiteral("—"),
                         at.toString(QStringLiteral("hh:mm:ss")), color, state);
    }

    // The page is put together after the rows because its heading shows the number of warnings,
    // known only once all values are drawn.
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                           "<title>Результаты DMS</title>\n</head>\n<body>\n");
    html += QStringLiteral("<h2>Результаты расчёта DMS</h2>\n");
    html += QStringLiteral("<p>Сформирован: <b>%1</b> &nbsp; Измерений: %2 &nbsp; Вне нормы: <b>%3</b></p>\n")
                .arg(stamp)
                .arg(rows.size())
                .arg(warnings);
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n"
                           "<tr bgcolor=\"#c5d3e6\"><th>№</th><th>Измерение</th><th>Значение</th>"
                           "<th>Ед. изм.</th><th>Допустимый диапазон</th><th>Время</th><th>Состояние</th></tr>\n");
    html += body;
    html += QStringLiteral("</table>\n<p><i>Щёлкните правой кнопкой по измерению, чтобы открыть его действия.</i></p>\n"
                           "</body>\n</html>\n");
    return html.toUtf8();
}
