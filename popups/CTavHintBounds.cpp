#include "CTavHintBounds.h"

#include <QList>

#include <cstring>

namespace {

// Encodings in which every byte below 0x80 is the ASCII character and no
// byte of another character is one of those: the pass reads their markup as
// the reader does.
bool byteReadable(const QByteArray& encoding)
{
    static const QList<QByteArray> names{"utf-8",      "utf8",        "us-ascii", "ascii",   "windows-1251",
                                         "cp1251",     "windows-1252", "cp1252",  "koi8-r",  "koi8-u",
                                         "ibm866",     "cp866",       "iso-8859-1", "latin1", "iso-8859-5"};
    return names.contains(encoding.toLower());
}

// Position just after the first needle at or after from, or -1.
int after(const QByteArray& text, const char* needle, int from)
{
    const int at = text.indexOf(needle, from);
    return at < 0 ? -1 : at + int(std::strlen(needle));
}

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding an XML declaration at the start names (the stream reader
// switches to it after the declaration); empty when none is named, "?" when
// the declaration cannot be read.
QByteArray declaredEncoding(const QByteArray& hint)
{
    const int start = hint.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (hint.mid(start, 5) != "<?xml" || hint.size() <= start + 5 || !isSpaceByte(hint[start + 5]))
        return QByteArray();
    const int end = hint.indexOf("?>", start);
    if (end < 0)
        return QByteArray("?");
    const QByteArray decl = hint.mid(start + 5, end - start - 5);
    int i = 0;
    for (;;) {
        while (i < decl.size() && isSpaceByte(decl[i]))
            ++i;
        if (i >= decl.size())
            return QByteArray();
        const int nameStart = i;
        while (i < decl.size() && decl[i] != '=' && !isSpaceByte(decl[i]))
            ++i;
        const QByteArray name = decl.mid(nameStart, i - nameStart);
        while (i < decl.size() && isSpaceByte(decl[i]))
            ++i;
        if (i >= decl.size() || decl[i] != '=')
            return QByteArray("?");
        ++i;
        while (i < decl.size() && isSpaceByte(decl[i]))
            ++i;
        if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
            return QByteArray("?");
        const int close = decl.indexOf(decl[i], i + 1);
        if (close < 0)
            return QByteArray("?");
        if (name == "encoding")
            return decl.mid(i + 1, close - i - 1);
        i = close + 1;
    }
}

} // namespace

CTavHintBounds::Verdict CTavHintBounds::check(const QByteArray& hint)
{
    if (hint.size() > kMaxBytes)
        return TooLarge;
    // Every "<" of UTF-16 or UTF-32 comes with a NUL byte; the passport takes
    // the hint as a NUL-terminated text besides.
    if (std::memchr(hint.constData(), 0, size_t(hint.size())))
        return Encoding;
    const QByteArray encoding = declaredEncoding(hint);
    if (!encoding.isEmpty() && !byteReadable(encoding))
        return Encoding;

    // Always followed by a NUL: the comparisons below stop there.
    const char* s = hint.constData();
    const int n = hint.size();
    int elements = 0;
    int depth = 0;
    int i = 0;
    while (i < n) {
        if (s[i] != '<') {
            const void* next = std::memchr(s + i, '<', size_t(n - i));
            if (!next)
                break;
            i = int(static_cast<const char*>(next) - s);
            continue;
        }
        if (std::strncmp(s + i, "<!--", 4) == 0) {
            i = after(hint, "-->", i + 4);
        } else if (std::strncmp(s + i, "<![CDATA[", 9) == 0) {
            i = after(hint, "]]>", i + 9);
        } else if (i + 1 < n && s[i + 1] == '!') {
            return Declaration;
        } else if (i + 1 < n && s[i + 1] == '?') {
            i = after(hint, "?>", i + 2);
        } else if (i + 1 < n && s[i + 1] == '/') {
            if (--depth < 0)
                return Malformed;
            i = after(hint, ">", i + 2);
        } else {
            // A start tag: its name, then attributes up to ">" or "/>".
            if (++elements > kMaxElements)
                return TooManyElements;
            ++i;
            const int nameStart = i;
            while (i < n && !isSpaceByte(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '<')
                ++i;
            if (i == nameStart)
                return Malformed;
            int attributes = 0;
            for (;;) {
                while (i < n && isSpaceByte(s[i]))
                    ++i;
                if (i >= n || s[i] == '<')
                    return Malformed;
                if (s[i] == '>') {
                    if (++depth > kMaxDepth)
                        return TooDeep;
                    ++i;
                    break;
                }
                if (s[i] == '/') {
                    if (i + 1 >= n || s[i + 1] != '>')
                        return Malformed;
                    i += 2;
                    break;
                }
                // name, "=", a quoted value: whatever stands between the
                // quotes is skipped whole, "<" and ">" included.
                const int attrStart = i;
                while (i < n && !isSpaceByte(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/' && s[i] != '<')
                    ++i;
                if (i == attrStart)
                    return Malformed;
                while (i < n && isSpaceByte(s[i]))
                    ++i;
                if (i >= n || s[i] != '=')
                    return Malformed;
                ++i;
                while (i < n && isSpaceByte(s[i]))
                    ++i;
                if (i >= n || (s[i] != '"' && s[i] != '\''))
                    return Malformed;
                const void* close = std::memchr(s + i + 1, s[i], size_t(n - i - 1));
                if (!close)
                    return Malformed;
                i = int(static_cast<const char*>(close) - s) + 1;
                if (++attributes > kMaxAttributes)
                    return TooManyAttributes;
            }
            continue;
        }
        if (i < 0)
            return Malformed;
    }
    return Within;
}
