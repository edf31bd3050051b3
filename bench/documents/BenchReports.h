#pragma once

// The server reports the document benchmarks load, under a heading
// paragraph of the caller's (or none).

#include <QString>

// A table of rows, 8 columns, Cyrillic text, a key link per row.
inline QString tableReport(int rows, const QString& heading)
{
    QString html;
    html.reserve(rows * 330 + 1000);
    html += QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + heading
            + QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">"
                             "<tr><th>№</th><th>Объект</th><th>Наименование</th><th>Значение</th>"
                             "<th>Ед. изм.</th><th>Время</th><th>Состояние</th><th>Примечание</th></tr>");
    for (int i = 0; i < rows; ++i) {
        html += QStringLiteral("<tr><td>%1</td><td><a href=\"keylink=ИЗМ.%1\">ИЗМ.%1</a></td>"
                               "<td>Насос подкачки №%1, фидер %2</td><td>%3</td><td>кВт</td>"
                               "<td>12:%4:%5</td><td>норма</td><td>без замечаний</td></tr>")
                    .arg(i)
                    .arg(i % 24)
                    .arg(i * 0.25, 0, 'f', 2)
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg((i * 7) % 60, 2, 10, QLatin1Char('0'));
    }
    html += QStringLiteral("</table><p>Конец отчёта.</p></body></html>");
    return html;
}

// Paragraphs of flowing text, about 330 bytes each, a key link in each.
inline QString flowingReport(int paragraphs, const QString& heading)
{
    QString html;
    html.reserve(paragraphs * 200 + 1000);
    html += QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + heading;
    for (int i = 0; i < paragraphs; ++i) {
        html += QStringLiteral("<p>%1. Обход фидера %2 выполнен, насос подкачки <a href=\"keylink=ИЗМ.%1\">ИЗМ.%1</a> "
                               "в работе, давление и температура в пределах нормы, замечаний к оборудованию "
                               "нет, журнал передан следующей смене.</p>")
                    .arg(i)
                    .arg(i % 24);
    }
    html += QStringLiteral("</body></html>");
    return html;
}
