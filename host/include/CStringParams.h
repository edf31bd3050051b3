#pragma once

#include "TavHostExport.h"

#include <QChar>
#include <QMap>
#include <QString>

// Parameter strings: items separated by a separator, each key=value.
// Grammar (docs/parameters.md): blanks around keys and values are trimmed;
// an item or a value enclosed in the quote character keeps its text as is
// and may contain separators; a doubled quote inside quotes is one quote;
// an item without "=" is ignored; a repeated key keeps the last value;
// keys match ignoring case. setParams replaces the earlier content.
class TAVCLIENT_EXPORT CStringParams {
public:
    explicit CStringParams(QChar quote = QChar('"'), const QMap<QString, QString>& map = {});

    void setParams(const QString& text, QChar separator);
    QString getValue(const QString& key, const QString& def) const;
    bool contains(const QString& key) const;
    QMap<QString, QString> map() const { return m_map; }

    QChar m_quote;
    QMap<QString, QString> m_map;      // keys stored in lower case
};
