#include "CTavFileCommand.h"

#include <QStringList>

CTavFileCommand CTavFileCommand::parse(const QString& text)
{
    CTavFileCommand c;
    const QStringList items = text.split(QLatin1Char(';'));
    c.m_target = items.value(0).trimmed();
    for (int i = 1; i < items.size(); ++i) {
        const QString item = items.at(i);
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq > 0 && item.left(eq).trimmed().compare(QLatin1String("object"), Qt::CaseInsensitive) == 0)
            c.m_object = item.mid(eq + 1).trimmed();
    }
    return c;
}

bool CTavFileCommand::isHtml() const
{
    return m_target.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
           || m_target.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}
