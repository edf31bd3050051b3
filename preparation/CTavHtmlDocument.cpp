#include "CTavHtmlDocument.h"

#include "CTavImageDecoder.h"
#include "CTavImageObjectHandler.h"
#include "TavGuard.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Short image names (see shortImageName): this scheme and an index.
const char kAliasScheme[] = "tav-image";
const char kLogSource[] = "CTavHtmlDocument::loadResource";


// The image handler paints pixmaps on the GUI thread and images elsewhere;
// it accepts either, but converting on every paint would cost.
QVariant imageValue(QImage image)
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // Taken over where the image is its only holder: no second copy.
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        // A null answer would make the handler open the name itself.
        return pixmap.isNull() ? QPixmap::fromImage(CTavHtmlDocument::placeholderImage()) : pixmap;
    }
    return image;
}

// image in the format a pixmap of it has on screen, so that the pixmap
// takes its pixels over on the GUI thread (see adoptGuiThread) instead of
// converting them there: a copy the budget of pixels would not count, and
// a stall (227 ms for two images of 4096 x 4096 pixels of one bit).
QImage screenFormat(QImage image)
{
    const QImage::Format want = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() == want)
        return image;
    return image.convertToFormat(want);
}

// The URL as text, also for names QUrl deems invalid (":/icon" is one:
// QUrl gives no encoded form for it at all).
QByteArray encodedForm(const QUrl& url)
{
    QByteArray text;
    if (!url.scheme().isEmpty())
        text += url.scheme().toLatin1() + ':';
    if (!url.authority().isEmpty())
        text += "//" + url.authority(QUrl::FullyEncoded).toLatin1();
    text += url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery())
        text += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    if (url.hasFragment())
        text += '#' + url.fragment(QUrl::FullyEncoded).toLatin1();
    return text;
}

QVariant placeholderFor(int type)
{
    switch (type) {
    case QTextDocument::ImageResource:
        return imageValue(CTavHtmlDocument::placeholderImage());
    case QTextDocument::StyleSheetResource:
        return QString(QLatin1String(""));
    default:
        return QByteArray("");
    }
}

// A name for the log: a data: URL of megabytes is cut short.
QString logName(const QUrl& name)
{
    const bool data = name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
    QString text = data ? QStringLiteral("data:") + name.path() : name.toString();
    const int keep = data ? 53 : 120;
    if (text.size() > keep) {
        text.truncate(keep);
        text += QStringLiteral("…");
    }
    return text;
}

} // namespace

CTavHtmlDocument::CTavHtmlDocument(QObject* parent)
    : QTextDocument(parent)
{
    connect(this, SIGNAL(contentsChange(int,int,int)), this, SLOT(slot_contentsChange(int,int,int)));
    // Unguarded here: a failure belongs to whoever makes the document.
    installImageHandler();
    connect(this, SIGNAL(documentLayoutChanged()), this, SLOT(slot_documentLayoutChanged()));
}

CTavHtmlDocument::~CTavHtmlDocument() = default;

void CTavHtmlDocument::setHtml(const QString& html)
{
    // Let go of when the parse ends, however it ends.
    struct Holding {
        CTavHtmlDocument* doc;
        ~Holding()
        {
            doc->m_parsing = QString();
            doc->m_elements = CTavHtmlBounds::Figures();
        }
    } holding{this};
    m_parsing = html.isNull() ? QString(QLatin1String("")) : html;   // null: none held
    m_measured = false;
    QTextDocument::setHtml(html);
}

QImage CTavHtmlDocument::placeholderImage()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xec, 0xef, 0xf1));
    QPainter painter(&image);
    painter.setPen(QColor(0x90, 0xa4, 0xae));
    painter.drawRect(0, 0, 15, 15);
    painter.drawLine(3, 12, 12, 3);
    return image;
}

bool CTavHtmlDocument::decodeDataUrl(const QUrl& url, QByteArray* payload)
{
    // Work on the encoded form: the payload is percent-decoded exactly once, here.
    const QByteArray text = encodedForm(url);
    if (!text.left(5).toLower().startsWith("data:"))
        return false;
    const int comma = text.indexOf(',', 5);
    if (comma < 0)
        return false;
    const QByteArray header = QByteArray::fromPercentEncoding(text.mid(5, comma - 5)).trimmed().toLower();
    QByteArray data = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    if (header.endsWith(";base64")) {
        QByteArray compact;
        compact.reserve(data.size());
        for (char c : qAsConst(data)) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                compact.append(c);
        }
        const auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            return false;
        data = *result;
    }
    *payload = data;
    return true;
}

bool CTavHtmlDocument::readRegularFile(const QString& path, QByteArray* data)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    // Look before opening: a pipe, device or directory is never opened.
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxLocalResourceBytes)
        return false;
    // Non-blocking and checked again on the descriptor, in case the name
    // was replaced in between.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxLocalResourceBytes;
    QByteArray bytes;
    if (ok) {
        bytes.resize(int(st.st_size));
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            done += n;
        }
        bytes.truncate(int(done));
    }
    ::close(fd);
    if (ok)
        *data = bytes;
    return ok;
}

bool CTavHtmlDocument::spend(qint64* left, qint64 amount)
{
    if (amount > *left)
        return false;
    *left -= amount;
    return true;
}

void CTavHtmlDocument::refuse(const QUrl& name, const QString& why)
{
    if (m_refusalsLogged >= kMaxLoggedRefusals)
        return;
    ++m_refusalsLogged;
    QString line = QStringLiteral("Ресурс %1 не загружен: %2").arg(logName(name), why);
    if (m_refusalsLogged == kMaxLoggedRefusals)
        line += QStringLiteral(" (дальнейшие отказы для этого документа не записываются)");
    if (m_log)
        m_log(2, QString::fromLatin1(kLogSource), line);
    else
        m_heldLog.append(line);
}

QVariant CTavHtmlDocument::fromBytes(int type, const QByteArray& bytes, const QUrl& name)
{
    if (!spend(&m_bytesLeft, bytes.size())) {
        refuse(name, QStringLiteral("ресурсы документа больше %1 байт").arg(kMaxContentResourceBytes));
        return placeholderFor(type);
    }
    if (type == QTextDocument::ImageResource) {
        // An image the handler could not decode would make it open the
        // name itself: answer a decoded image or the placeholder, never bytes.
        QString why;
        const QImage image = CTavImageDecoder::decode(bytes, m_pixelsLeft, &why);
        if (image.isNull()) {
            if (m_pixelsLeft < CTavImageDecoder::kMaxImagePixels && why.startsWith(QStringLiteral("размер")))
                why += QStringLiteral("; изображения документа больше %1 пикселей").arg(kMaxContentImagePixels);
            refuse(name, why);
            return placeholderFor(type);
        }
        spend(&m_pixelsLeft, qint64(image.width()) * image.height());
        return imageValue(screenFormat(image));
    }
    if (type == QTextDocument::StyleSheetResource) {
        if (!spend(&m_styleSheetBytesLeft, bytes.size())) {
            refuse(name, QStringLiteral("таблицы стилей документа больше %1 байт").arg(kMaxContentStyleSheetBytes));
            return placeholderFor(type);
        }
        const QString css = QString::fromUtf8(bytes);
        if (!m_parsing.isNull()) {
            // What is left of the budget the style elements of the text
            // share with the sheets it names.
            if (!m_measured) {
                m_elements = CTavHtmlBounds::measure(m_parsing);
                m_styleCostLeft = CTavHtmlBounds::kMaxStyleCost - m_elements.styleCost;
                m_measured = true;
            }
            const qint64 cost = CTavHtmlBounds::styleSheetCost(css, m_elements);
            if (cost > m_styleCostLeft) {
                refuse(name, QStringLiteral("сопоставление селекторов с элементами документа (%1) больше предела %2")
                                 .arg(cost)
                                 .arg(CTavHtmlBounds::kMaxStyleCost));
                return placeholderFor(type);
            }
            m_styleCostLeft -= cost;
        }
        return css;
    }
    return bytes;
}

QVariant CTavHtmlDocument::fetch(int type, const QUrl& name)
{
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("data")) {
        QByteArray payload;
        return decodeDataUrl(name, &payload) ? fromBytes(type, payload, name) : placeholderFor(type);
    }

    QString resourcePath;
    if (scheme == QLatin1String("qrc"))
        resourcePath = QLatin1Char(':') + name.path();
    else if (scheme.isEmpty() && name.path().startsWith(QLatin1String(":/")))
        resourcePath = name.path();
    if (!resourcePath.isEmpty()) {
        // The resource system only; a name missing there is not looked up on disk.
        QFile resource(resourcePath);
        if (resource.open(QIODevice::ReadOnly))
            return fromBytes(type, resource.readAll(), name);
        return placeholderFor(type);
    }

    QString localPath;
    if (scheme == QLatin1String("file")) {
        localPath = name.toLocalFile();
    } else if (scheme.isEmpty()) {
        // A relative name resolves against the current directory, as the
        // stock document resolves it when it has no URL of its own.
        QUrl local = name;
        local.setScheme(QStringLiteral("file"));
        localPath = local.toLocalFile();
    }
    QByteArray bytes;
    if (readRegularFile(localPath, &bytes))
        return fromBytes(type, bytes, name);
    return placeholderFor(type);
}

QString CTavHtmlDocument::shortImageName(const QString& name)
{
    // The image formats share one copy of each name's text, and this one
    // is held below: the same address is the same text, in constant time.
    const auto seen = m_aliasByStorage.constFind(name.constData());
    if (seen != m_aliasByStorage.constEnd() && seen->name.size() == name.size())
        return m_aliases.at(seen->alias).shortName;
    int index = m_aliasByName.value(name, -1);
    if (index < 0) {
        index = m_aliases.size();
        // The URL the toolkit's image handler makes of the name.
        QString text = name;
        if (text.startsWith(QLatin1String(":/")))
            text.prepend(QLatin1String("qrc"));
        Alias alias;
        alias.url = QUrl(text);
        alias.shortName = QString::fromLatin1(kAliasScheme) + QLatin1Char(':') + QString::number(index);
        m_aliases.append(alias);
        m_aliasByName.insert(name, index);
    }
    m_aliasByStorage.insert(name.constData(), Storage{name, index});
    return m_aliases.at(index).shortName;
}

QVariant CTavHtmlDocument::loadResource(int type, const QUrl& name)
{
    const QVariant value = tavGuardLog(m_log, kLogSource, QVariant(), [&]() -> QVariant {
        if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String(kAliasScheme)) {
            bool ok = false;
            const int index = name.path().toInt(&ok);
            if (!ok || index < 0 || index >= m_aliases.size())
                return placeholderFor(type);
            Alias& alias = m_aliases[index];
            if (alias.value.isNull())
                alias.value = loadResource(type, alias.url);
            return alias.value;
        }
        const QPair<int, QUrl> key(type, name);
        const auto cached = m_resourceCache.constFind(key);
        if (cached != m_resourceCache.constEnd())
            return cached.value();
        const QVariant fetched = fetch(type, name);
        m_resourceCache.insert(key, fetched);
        return fetched;
    });
    // A null answer would let the toolkit open the name itself.
    return value.isNull() ? placeholderFor(type) : value;
}

void CTavHtmlDocument::setLog(LogFn log)
{
    m_log = std::move(log);
}

QStringList CTavHtmlDocument::takeHeldLog()
{
    QStringList lines;
    lines.swap(m_heldLog);
    return lines;
}

void CTavHtmlDocument::adoptGuiThread()
{
    // One image is often held twice (by its name and by its short alias):
    // every holder lets go of it first, so that each image becomes a pixmap
    // in place, once, and the decoded pixels are not kept a second time.
    QHash<qint64, QImage> images;
    QHash<qint64, QVector<QVariant*>> holders;
    auto collect = [&](QVariant& value) {
        if (value.userType() != QMetaType::QImage)
            return;
        const QImage image = value.value<QImage>();
        images.insert(image.cacheKey(), image);
        holders[image.cacheKey()].append(&value);
    };
    for (auto it = m_resourceCache.begin(); it != m_resourceCache.end(); ++it)
        collect(it.value());
    for (Alias& alias : m_aliases)
        collect(alias.value);
    for (auto it = holders.begin(); it != holders.end(); ++it) {
        for (QVariant* value : qAsConst(it.value()))
            *value = QVariant();
        QImage image = images.take(it.key());
        const QVariant pixmap = imageValue(std::move(image));
        for (QVariant* value : qAsConst(it.value()))
            *value = pixmap;
    }
}

void CTavHtmlDocument::releaseResources()
{
    resetContent();
}

void CTavHtmlDocument::resetContent()
{
    m_resourceCache.clear();
    m_aliases.clear();
    m_aliasByName.clear();
    m_aliasByStorage.clear();
    m_bytesLeft = kMaxContentResourceBytes;
    m_styleSheetBytesLeft = kMaxContentStyleSheetBytes;
    m_pixelsLeft = kMaxContentImagePixels;
    m_refusalsLogged = 0;
}

void CTavHtmlDocument::slot_contentsChange(int from, int charsRemoved, int charsAdded)
{
    tavGuardLog(m_log, "CTavHtmlDocument::slot_contentsChange", [&] {
        // setHtml and clear both start by emptying the document.
        if (from == 0 && charsRemoved > 0 && charsAdded == 0 && isEmpty())
            resetContent();
    });
}

void CTavHtmlDocument::installImageHandler()
{
    QAbstractTextDocumentLayout* layout = documentLayout();
    QTextObjectInterface* current = layout->handlerForObject(QTextFormat::ImageObject);
    if (!current || dynamic_cast<CTavImageObjectHandler*>(current))
        return;
    layout->registerHandler(QTextFormat::ImageObject, new CTavImageObjectHandler(this, current, layout));
}

void CTavHtmlDocument::slot_documentLayoutChanged()
{
    tavGuardLog(m_log, "CTavHtmlDocument::slot_documentLayoutChanged", [&] { installImageHandler(); });
}
