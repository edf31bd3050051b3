/*
 * Sits in front of another image handler: the size query and the drawing call both go through the
 * same name swap before being passed on, so layout and painting ask for the same image.
 */
#include "CTavImageObjectHandler.h"

#include "CTavHtmlDocument.h"

#include <QSizeF>

CTavImageObjectHandler::CTavImageObjectHandler(CTavHtmlDocument* document, QTextObjectInterface* original,
                                               QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_original(original)
{
}

CTavImageObjectHandler::~CTavImageObjectHandler() = default;

QTextFormat CTavImageObjectHandler::shortNamed(const QTextFormat& format) const
{
    const QString name = format.stringProperty(QTextFormat::ImageName);
    if (name.size() < kShortNameLength)
        return format;
    // Only this copy gets the short name; the caller's format keeps the long one.
    QTextFormat renamed = format;
    renamed.setProperty(QTextFormat::ImageName, m_document->shortImageName(name));
    return renamed;
}

QSizeF CTavImageObjectHandler::intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format)
{
    return m_original->intrinsicSize(doc, posInDocument, shortNamed(format));
}

void CTavImageObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                                        const QTextFormat& format)
{
    m_original->drawObject(painter, rect, doc, posInDocument, shortNamed(format));
}
