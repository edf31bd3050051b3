#pragma once

#include "CTavHtmlBounds.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QPair>
#include <QUrl>
#include <QVariant>
#include <QVector>

#include <functional>

// The module's text document. Documents come from the server or from any
// local file, and may name images and style sheets anywhere; the stock
// document would open whatever they name on the GUI thread (a named pipe
// or a device blocks it for good), and a null answer makes the image
// handler open the file by itself. This document answers every resource
// itself: the resource system (qrc:, ":/"), data: URLs decoded here, and a
// local file only when it is a regular file within kMaxLocalResourceBytes;
// anything else gets a non-null placeholder, so nothing else is opened.
// Images are decoded by CTavImageDecoder (never by the toolkit's guessing),
// and all a content names shares one budget of bytes and decoded pixels,
// renewed when the content is replaced; what is over it is a placeholder
// and a log line. A style sheet the text links or imports is judged, as
// the text's own style elements are by the bounds, by what its selectors
// cost against the elements of the text: setHtml here holds the text
// while the toolkit parses it.
class CTavHtmlDocument : public QTextDocument {
    Q_OBJECT
public:
    static constexpr qint64 kMaxLocalResourceBytes = 16 * 1024 * 1024;
    // Of one content: bytes of all resources read or decoded.
    static constexpr qint64 kMaxContentResourceBytes = 32 * 1024 * 1024;
    // Of one content: style-sheet bytes. The toolkit parses a megabyte in
    // 0.2 s (+22 MB), but then matches every rule against every element:
    // 16,000 rules (1 MiB) against 5,000 paragraphs took 26 s, 1,000 rules
    // (63 KB) 0.7 s; a report's own sheet is a few kilobytes.
    static constexpr qint64 kMaxContentStyleSheetBytes = 64 * 1024;
    // Of one content: decoded image pixels (4 bytes each on screen).
    static constexpr qint64 kMaxContentImagePixels = 2 * 4096 * 4096;
    // Refusals logged per content; the rest go unlogged.
    static constexpr int kMaxLoggedRefusals = 10;

    explicit CTavHtmlDocument(QObject* parent = nullptr);
    ~CTavHtmlDocument() override;

    // QTextDocument::setHtml, the text held meanwhile (see above).
    void setHtml(const QString& html);

    // What an unusable image resource shows.
    static QImage placeholderImage();

    // A short name that resolves to the same image as name, for the image
    // handler (see CTavImageObjectHandler); constant time once name's text
    // has been seen.
    QString shortImageName(const QString& name);

    // data: URL payload ("data:[<type>][;base64],<data>"); false when malformed.
    static bool decodeDataUrl(const QUrl& url, QByteArray* payload);

    // The window's log: level, source, text.
    using LogFn = std::function<void(int, const QString&, const QString&)>;
    // Where refusals and exceptions are written from now on. Made on a
    // worker, the document has no window to log to: until it is given one,
    // its refusals are held, and the window that shows it takes them.
    void setLog(LogFn log);
    QStringList takeHeldLog();
    // The document has come to the GUI thread: images decoded on the worker
    // become pixmaps, as the image handler paints them there.
    void adoptGuiThread();
    // Drops every cached resource at once: the document is no longer shown,
    // and its pixmaps need not wait the turns its deletion takes.
    void releaseResources();

    // A regular local file of at most kMaxLocalResourceBytes; false otherwise.
    // Nothing but a regular file is ever opened.
    static bool readRegularFile(const QString& path, QByteArray* data);

public slots:
    // Replacing the whole content (setHtml, clear) drops the cached
    // resources, as the stock document does, so a reload reads them anew,
    // and renews the budget.
    void slot_contentsChange(int from, int charsRemoved, int charsAdded);
    // A new layout gets the image handler too.
    void slot_documentLayoutChanged();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Alias {
        QUrl url;           // the name as the toolkit's image handler makes it a URL
        QString shortName;
        QVariant value;     // null until looked up
    };
    struct Storage {
        QString name;       // held, so that the address stays this text's
        int alias;
    };

    QVariant fetch(int type, const QUrl& name);
    QVariant fromBytes(int type, const QByteArray& bytes, const QUrl& name);
    void refuse(const QUrl& name, const QString& why);
    bool spend(qint64* left, qint64 amount);
    void resetContent();
    void installImageHandler();

    QHash<QPair<int, QUrl>, QVariant> m_resourceCache;
    QVector<Alias> m_aliases;
    QHash<QString, int> m_aliasByName;
    QHash<const QChar*, Storage> m_aliasByStorage;
    qint64 m_bytesLeft = kMaxContentResourceBytes;
    qint64 m_styleSheetBytesLeft = kMaxContentStyleSheetBytes;
    qint64 m_pixelsLeft = kMaxContentImagePixels;
    QString m_parsing;        // the text setHtml is parsing
    bool m_measured = false;  // m_elements is of it
    CTavHtmlBounds::Figures m_elements;
    qint64 m_styleCostLeft = 0;
    int m_refusalsLogged = 0;
    QStringList m_heldLog;
    LogFn m_log;
};
