#include "CStringParams.h"

#include <QVector>

namespace {

// One character of an item and whether it stood inside quotes.
struct Ch {
    QChar c;
    bool quoted;
};
using Item = QVector<Ch>;

// Drops blanks at both ends that stood outside quotes.
QString trimmedText(const Item& item, int from, int to)
{
    while (from < to && !item[from].quoted && item[from].c.isSpace())
        ++from;
    while (to > from && !item[to - 1].quoted && item[to - 1].c.isSpace())
        --to;
    QString s;
    s.reserve(to - from);
    for (int i = from; i < to; ++i)
        s.append(item[i].c);
    return s;
}

int unquotedEquals(const Item& item)
{
    for (int i = 0; i < item.size(); ++i) {
        if (!item[i].quoted && item[i].c == QLatin1Char('='))
            return i;
    }
    return -1;
}

} // namespace

CStringParams::CStringParams(QChar quote, const QMap<QString, QString>& map) : m_quote(quote)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        m_map.insert(it.key().toLower(), it.value());
}

void CStringParams::setParams(const QString& text, QChar separator)
{
    m_map.clear();
    // A quote equal to the separator (or none) disables quoting.
    const bool quoting = !m_quote.isNull() && m_quote != separator;

    QVector<Item> items(1);
    bool inQuotes = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoting && c == m_quote) {
            if (inQuotes && i + 1 < text.size() && text.at(i + 1) == m_quote) {
                items.last().append(Ch{c, true});   // doubled quote: one quote
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            continue;
        }
        if (!inQuotes && c == separator) {
            items.append(Item());
            continue;
        }
        items.last().append(Ch{c, inQuotes});
    }

    for (const Item& item : qAsConst(items)) {
        QString key;
        QString value;
        const int eq = unquotedEquals(item);
        if (eq >= 0) {
            key = trimmedText(item, 0, eq);
            value = trimmedText(item, eq + 1, item.size());
        } else {
            // A wholly quoted item: its own text is "key=value"; the value
            // after the first "=" is kept as it is.
            const QString whole = trimmedText(item, 0, item.size());
            const int at = whole.indexOf(QLatin1Char('='));
            if (at < 0)
                continue;
            key = whole.left(at).trimmed();
            value = whole.mid(at + 1);
        }
        if (key.isEmpty())
            continue;
        m_map.insert(key.toLower(), value);
    }
}

QString CStringParams::getValue(const QString& key, const QString& def) const
{
    auto it = m_map.constFind(key.toLower());
    return it == m_map.cend() ? def : it.value();
}

bool CStringParams::contains(const QString& key) const
{
    return m_map.contains(key.toLower());
}
