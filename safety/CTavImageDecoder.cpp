/*
 * Turns raw image bytes into a QImage, or into a null image with a reason, without letting the
 * toolkit choose the reader. Decoding looks at the first bytes and then takes one of two paths:
 * raster formats go to one named reader once the declared size fits, while SVG text must first get
 * through a single streaming pass that keeps a stack of open elements and adds up what they draw.
 * No state is kept between calls, so a result depends on the arguments alone.
 */
#include "CTavImageDecoder.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QVector>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Svg and Unknown give null; decode deals with both before it asks for a reader name.
const char* readerFormat(CTavImageDecoder::Format format)
{
    switch (format) {
    case CTavImageDecoder::Format::Png:
        return "png";
    case CTavImageDecoder::Format::Jpeg:
        return "jpeg";
    case CTavImageDecoder::Format::Gif:
        return "gif";
    case CTavImageDecoder::Format::Bmp:
        return "bmp";
    default:
        return nullptr;
    }
}

QString sizeRefusal(const QSize& size, qint64 allowance)
{
    return QStringLiteral("размер %1×%2 больше допустимого (%3 пикселей)")
        .arg(size.width())
        .arg(size.height())
        .arg(allowance);
}

bool sameName(const QStringRef& name, const char* what)
{
    return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// Elements that make the renderer fetch, embed or run something.
bool forbiddenElement(const QStringRef& name)
{
    static const char* const kForbidden[] = {"image",   "foreignObject", "feImage", "script",        "animation",
                                             "video",   "audio",         "iframe",  "font-face-uri", "handler",
                                             "prefetch", "tref"};
    // The caller passes the local name, so a namespace prefix does not hide an element, and
    // neither does its letter case.
    for (const char* f : kForbidden) {
        if (sameName(name, f))
            return true;
    }
    return false;
}

// Dashes: their cost has no bound the text can show (see the header).
bool dashed(const QStringRef& text)
{
    return text.indexOf(QLatin1String("dasharray"), 0, Qt::CaseInsensitive) >= 0;
}

// Every url(...) in a style text must name a part of this same picture.
bool urlsStayInside(const QStringRef& text)
{
    // Steps over spaces and quotes after each "url(": in url( "#a") the scan stops at # and goes
    // on to the next one, in url(a.png) it stops at a and the text is refused. A text that ends
    // right after the bracket is refused too.
    for (int at = text.indexOf(QLatin1String("url("), 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(QLatin1String("url("), at + 4, Qt::CaseInsensitive)) {
        int i = at + 4;
        while (i < text.size() && (text.at(i).isSpace() || text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('\'')))
            ++i;
        if (i >= text.size() || text.at(i) != QLatin1Char('#'))
            return false;
    }
    // @import can take a plain quoted string, which the url( search above would not see.
    return text.indexOf(QLatin1String("@import"), 0, Qt::CaseInsensitive) < 0;
}

QImage refused(QString* why, const QString& reason)
{
    // The reason is optional: a caller may pass null and learn of the refusal from the null image
    // alone.
    if (why)
        *why = reason;
    return QImage();
}

} // namespace

CTavImageDecoder::Format CTavImageDecoder::sniff(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return Format::Png;
    if (bytes.startsWith("\xff\xd8\xff"))
        return Format::Jpeg;
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return Format::Gif;
    // Two letters are weak evidence, so a length is asked for as well; a shorter text beginning
    // with BM ends up as Unknown.
    if (bytes.startsWith("BM") && bytes.size() >= 26)
        return Format::Bmp;
    // Text: an SVG picture if its first element is <svg> (checked by checkSvg).
    int i = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    // Any markup passes as Svg here, HTML included; it is checkSvg that looks at the name of the
    // root.
    while (i < bytes.size() && (bytes.at(i) == ' ' || bytes.at(i) == '\t' || bytes.at(i) == '\r' || bytes.at(i) == '\n'))
        ++i;
    if (i < bytes.size() && bytes.at(i) == '<')
        return Format::Svg;
    return Format::Unknown;
}

// Walks the text once and returns at the first problem. An element's weight starts at 1, grows by
// the target's weight for a <use>, and is added to its parent when it closes, so the root ends up
// with the count of the whole picture.
QString CTavImageDecoder::checkSvg(const QByteArray& bytes)
{
    if (bytes.size() > kMaxSvgBytes)
        return QStringLiteral("SVG больше %1 байт").arg(kMaxSvgBytes);

    struct Open {
        QString id;
        qint64 weight = 1;   // this element and all it draws, <use> expanded
        bool style = false;
    };
    // The path from the root to the current element; empty before the root opens and after it
    // closes.
    QVector<Open> open;
    QHash<QString, qint64> weightOf;   // closed elements with an id
    qint64 total = 0;
    qint64 textChars = 0;
    bool rootSeen = false;

    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        // Entities are declared in a DOCTYPE, so stopping here leaves none to expand.
        case QXmlStreamReader::DTD:
            return QStringLiteral("SVG с DOCTYPE");
        case QXmlStreamReader::EntityReference:
            return QStringLiteral("SVG со ссылкой на сущность");
        case QXmlStreamReader::ProcessingInstruction:
            return QStringLiteral("SVG с инструкцией обработки");
        case QXmlStreamReader::StartElement: {
            const QStringRef name = xml.name();
            // With nothing open this must be the first and only root, spelled svg in lower case;
            // further down, a nested one is refused in any case.
            if (open.isEmpty()) {
                if (rootSeen || name != QLatin1String("svg"))
                    return QStringLiteral("не рисунок SVG");
                rootSeen = true;
            } else if (sameName(name, "svg")) {
                return QStringLiteral("SVG с вложенным <svg>");
            }
            if (forbiddenElement(name))
                return QStringLiteral("SVG с элементом <%1>").arg(name.toString());
            // Tested before the element is pushed: with a limit of 32, the 32nd level is accepted
            // and the 33rd is not.
            if (open.size() >= kMaxSvgDepth)
                return QStringLiteral("SVG вложен глубже %1 уровней").arg(kMaxSvgDepth);
            Open element;
            element.style = sameName(name, "style");
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute& a : attributes) {
                const QStringRef value = a.value();
                // The local name is compared, so xlink:href and plain href fall under the same
                // rule. A lone # names nothing and is refused with the outside links.
                if (sameName(a.name(), "href")) {
                    const QStringRef target = value.trimmed();
                    if (target.size() < 2 || target.at(0) != QLatin1Char('#'))
                        return QStringLiteral("SVG со ссылкой «%1» за его пределы").arg(target.left(200).toString());
                    if (sameName(name, "use")) {
                        // Only what is complete before this <use>: no cycle, and
                        // the repeated weight is known.
                        const auto known = weightOf.constFind(target.mid(1).toString());
                        // Ids enter the table only when their element closes. A <use> inside the
                        // group it names therefore finds nothing, as does one placed ahead of its
                        // target.
                        if (known == weightOf.constEnd())
                            return QStringLiteral("SVG: <use> на то, что не определено до него");
                        // A closed group with nine plain children weighs 10, so a <use> of it
                        // weighs 11, and a group holding ten of those weighs 111. Nested repeats
                        // are thus counted in full without being expanded.
                        element.weight += known.value();
                    }
                } else if (!urlsStayInside(value)) {
                    return QStringLiteral("SVG со ссылкой за его пределы в атрибуте %1").arg(a.name().toString());
                }
                if (dashed(a.name()) || dashed(value))
                    return QStringLiteral("SVG с пунктиром");
                // A style text with escapes could spell any property.
                if (sameName(a.name(), "style") && value.contains(QLatin1Char('\\')))
                    return QStringLiteral("SVG с экранированием в стиле");
                if (a.name() == QLatin1String("id"))
                    element.id = value.toString();
            }
            open.append(element);
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (open.isEmpty())
                break;
            const Open done = open.takeLast();
            if (!done.id.isEmpty()) {
                qint64& w = weightOf[done.id];
                // If an id occurs twice, the heavier element counts, so a <use> is not
                // underestimated whichever of them gets drawn.
                w = std::max(w, done.weight);
            }
            if (open.isEmpty())
                total += done.weight;
            else
                open.last().weight += done.weight;
            // Checked after each addition, so weights saved for later <use> elements stay within
            // the limit and the sums cannot run away.
            if ((open.isEmpty() ? total : open.last().weight) > kMaxSvgElements)
                return QStringLiteral("SVG больше %1 элементов").arg(kMaxSvgElements);
            break;
        }
        case QXmlStreamReader::Characters:
            if (open.isEmpty())
                break;
            if (open.last().style) {
                if (!urlsStayInside(xml.text()))
                    return QStringLiteral("SVG со ссылкой за его пределы в стиле");
                if (dashed(xml.text()))
                    return QStringLiteral("SVG с пунктиром");
                if (xml.text().contains(QLatin1Char('\\')))
                    return QStringLiteral("SVG с экранированием в стиле");
            } else if (!xml.isWhitespace()) {
                // The count runs over the whole picture, not per element, so text split among many
                // elements is still limited.
                textChars += xml.text().size();
                if (textChars > kMaxSvgTextChars)
                    return QStringLiteral("SVG больше %1 знаков текста").arg(kMaxSvgTextChars);
            }
            break;
        default:
            break;
        }
        // A <use> alone can add a whole subtree: check as it opens too.
        if (!open.isEmpty() && open.last().weight > kMaxSvgElements)
            return QStringLiteral("SVG больше %1 элементов").arg(kMaxSvgElements);
    }
    // atEnd is also true after a parse error, so a malformed or cut-off text leaves the loop early
    // and must be caught here.
    if (xml.hasError())
        return QStringLiteral("SVG не разобран: %1").arg(xml.errorString());
    if (!rootSeen)
        return QStringLiteral("не рисунок SVG");
    return QString();
}

QImage CTavImageDecoder::decode(const QByteArray& bytes, qint64 pixelAllowance, QString* why)
{
    // A caller can lower the limit for one image but not raise it.
    const qint64 allowance = std::min(pixelAllowance, kMaxImagePixels);
    const Format format = sniff(bytes);
    if (format == Format::Unknown)
        return refused(why, QStringLiteral("вид изображения не распознан"));

    if (format == Format::Svg) {
        const QString problem = checkSvg(bytes);
        if (!problem.isEmpty())
            return refused(why, problem);
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid())
            return refused(why, QStringLiteral("SVG не разобран"));
        // The size the toolkit's SVG image reader gives the same text.
        const QSize size = renderer.defaultSize();
        if (size.isEmpty())
            return refused(why, QStringLiteral("SVG без размера"));
        const qint64 svgAllowance = std::min(allowance, kMaxSvgPixels);
        // Widened before multiplying, as 65536×65536 does not fit an int. The limit is on area,
        // not on sides: 1024×64 passes, 300×300 does not.
        if (qint64(size.width()) * size.height() > svgAllowance)
            return refused(why, sizeRefusal(size, svgAllowance));
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return refused(why, QStringLiteral("нет памяти на %1×%2").arg(size.width()).arg(size.height()));
        // A new QImage has undefined contents, and the renderer paints only where the picture has
        // shapes.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // The painter must let go of the image before it is returned.
        painter.end();
        return image;
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // That reader and no other: no guessing that could end in another one.
    QImageReader reader(&buffer, readerFormat(format));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Asks for the declared size before any pixels are decoded; a reader that cannot tell it leads
    // to a refusal, not to a trial decode.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refused(why, QStringLiteral("размер изображения не прочитан"));
    if (qint64(size.width()) * size.height() > allowance)
        return refused(why, sizeRefusal(size, allowance));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return refused(why, QStringLiteral("изображение не декодировано (%1)").arg(reader.errorString()));
    // The header's size was only a declaration, so the image that came out is measured again.
    if (qint64(image.width()) * image.height() > allowance)
        return refused(why, sizeRefusal(image.size(), allowance));
    return image;
}
