#pragma once

#include <QObject>
#include <QTextObjectInterface>

class CTavHtmlDocument;

// Draws the document's images through the toolkit's own image handler, but
// hands it a short name in place of a long one (a data: URL of megabytes):
// the toolkit parses the name into a URL and hashes it on every paint, so a
// blinking cursor beside a large data: image kept the GUI thread busy. The
// short name resolves in the document in constant time; the text keeps the
// real name (saving and printing are unchanged).
class CTavImageObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // Names shorter than this are passed on as they are.
    static constexpr int kShortNameLength = 1024;

    // original: the layout's own image handler; this one lives in the same
    // layout (parent), so it never outlives it.
    CTavImageObjectHandler(CTavHtmlDocument* document, QTextObjectInterface* original, QObject* parent);
    ~CTavImageObjectHandler() override;

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

private:
    QTextFormat shortNamed(const QTextFormat& format) const;

    CTavHtmlDocument* m_document;
    QTextObjectInterface* m_original;
};
