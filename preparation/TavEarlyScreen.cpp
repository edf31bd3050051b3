#include "TavEarlyScreen.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

namespace {

bool isNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// The block elements a cut may come before.
bool startsBlock(const QString& name)
{
    static const char* const kBlocks[] = {"p",  "div", "pre", "h1", "h2", "h3",     "h4",         "h5",
                                          "h6", "ul",  "ol",  "dl", "hr", "table", "blockquote", "center"};
    for (const char* block : kBlocks) {
        if (name == QLatin1String(block))
            return true;
    }
    return false;
}

// The end of the tag that starts at from ('<'), past its '>'; quoted
// attribute values may hold one. -1 when the text ends first.
int tagEnd(const QString& html, int from)
{
    QChar quote;
    for (int i = from + 1; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return i + 1;
        }
    }
    return -1;
}

} // namespace

int tavEarlyCut(const QString& html, int minChars, int maxChars)
{
    const int size = html.size();
    // No cut at or after the limit: the reading stops there.
    const int limit = qMin(size, maxChars);
    bool inBody = false;
    int tables = 0;
    int at = 0;
    while (at < limit) {
        const int open = html.indexOf(QLatin1Char('<'), at);
        if (open < 0 || open >= limit || open + 1 >= size)
            return -1;
        if (html.midRef(open, 4) == QLatin1String("<!--")) {
            const int end = html.indexOf(QLatin1String("-->"), open + 4);
            if (end < 0)
                return -1;
            at = end + 3;
            continue;
        }
        const bool closing = html.at(open + 1) == QLatin1Char('/');
        int nameEnd = open + (closing ? 2 : 1);
        while (nameEnd < size && isNameChar(html.at(nameEnd)))
            ++nameEnd;
        const int nameStart = open + (closing ? 2 : 1);
        if (nameEnd == nameStart && html.at(open + 1) != QLatin1Char('!') && html.at(open + 1) != QLatin1Char('?')) {
            at = open + 1;   // a '<' of the text
            continue;
        }
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        const int end = tagEnd(html, open);
        if (end < 0)
            return -1;
        if (!closing && (name == QLatin1String("script") || name == QLatin1String("style"))) {
            // In the head it is the head's; in the body it is not followed.
            if (inBody)
                return -1;
            const int close = html.indexOf(QStringLiteral("</") + name, end, Qt::CaseInsensitive);
            if (close < 0)
                return -1;
            // A sheet it imports is judged by what its rules cost against
            // the whole text: the head alone might take one the text does
            // not.
            const QStringRef content = html.midRef(end, close - end);
            if (name == QLatin1String("style") && content.contains(QLatin1String("@import"), Qt::CaseInsensitive))
                return -1;
            at = close;
            continue;
        }
        if (name == QLatin1String("link"))
            return -1;   // the same for a linked sheet
        if (name == QLatin1String("body")) {
            inBody = !closing;
            if (closing)
                return -1;
        } else if (inBody && name == QLatin1String("table")) {
            if (!closing && tables == 0 && open >= minChars)
                return open;
            tables += closing ? (tables > 0 ? -1 : 0) : 1;
        } else if (inBody && !closing && tables == 0 && open >= minChars && startsBlock(name)) {
            return open;
        }
        at = end;
    }
    return -1;
}

QImage tavEarlyPicture(QTextDocument* doc, const QSize& viewport, qreal dpr, const QPalette& palette)
{
    QImage image(viewport * dpr, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    const QRect area(QPoint(0, 0), viewport);
    // The viewport fills itself with its base brush; the view then draws
    // its document from the top, clipped to what is to be painted.
    painter.fillRect(area, palette.brush(QPalette::Base));
    painter.setClipRect(area, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette;
    context.clip = QRectF(area);
    doc->documentLayout()->draw(&painter, context);
    painter.end();
    return image;
}
