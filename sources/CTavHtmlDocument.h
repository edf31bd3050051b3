#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

// The module's text document. Documents come from the server or from any
// local file, and may name images and style sheets anywhere; the stock
// document would open whatever they name on the GUI thread (a named pipe
// or a device blocks it for good), and a null answer makes the image
// handler open the file by itself. This document answers every resource
// itself: the resource system (qrc:, ":/"), data: URLs decoded here, and a
// local file only when it is a regular file within kMaxLocalResourceBytes;
// anything else gets a non-null placeholder, so nothing else is opened.
class CTavHtmlDocument : public QTextDocument {
    Q_OBJECT
public:
    static constexpr qint64 kMaxLocalResourceBytes = 16 * 1024 * 1024;

    explicit CTavHtmlDocument(QObject* parent = nullptr);
    ~CTavHtmlDocument() override;

    // What an unusable image resource shows.
    static QImage placeholderImage();

    // The answer for one resource, without the cache (exposed for tests).
    static QVariant fetchResource(int type, const QUrl& name);

    // data: URL payload ("data:[<type>][;base64],<data>"); false when malformed.
    static bool decodeDataUrl(const QUrl& url, QByteArray* payload);

    // A regular local file of at most kMaxLocalResourceBytes; false otherwise.
    // Nothing but a regular file is ever opened.
    static bool readRegularFile(const QString& path, QByteArray* data);

public slots:
    // Replacing the whole content (setHtml, clear) drops the cached
    // resources, as the stock document does, so a reload reads them anew.
    void slot_contentsChange(int from, int charsRemoved, int charsAdded);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHash<QString, QVariant> m_resourceCache;
};
