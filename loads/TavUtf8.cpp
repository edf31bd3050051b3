/*
 * Decodes first, and decodes a second time with error counts only when U+FFFD turns up, since the
 * data may hold that character validly.
 */
#include "TavUtf8.h"

#include <QTextCodec>

bool tavDecodeUtf8(const char* data, int size, QString* text)
{
    *text = QString::fromUtf8(data, size);
    // Valid text rarely holds U+FFFD: the exact check runs only then.
    if (!text->contains(QChar(QChar::ReplacementCharacter)))
        return true;
    QTextCodec* utf8 = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    utf8->toUnicode(data, size, &state);
    // A sequence cut off at the end counts in remainingChars, not invalidChars.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString tavNotUtf8Line(const QString& name)
{
    return QStringLiteral("Файл %1 не в кодировке UTF-8: недопустимые байты показаны знаком %2")
        .arg(name, QString(QChar(QChar::ReplacementCharacter)));
}
