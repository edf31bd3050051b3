#pragma once

#include "CTavHtmlDocument.h"

#include <QPointF>
#include <QRectF>
#include <QTextFrameFormat>
#include <QVector>

class CTavPageCullDevice;
class QPainter;
class QPaintDevice;
class QPrinter;

// The copy of a shown document that a print preview prints: made once,
// untouched by whatever happens to the shown document afterwards, and
// resolving its resources as the module's documents do.
//
// print() gives the pages QTextDocument::print gives for the same
// document, but lays the copy out itself (no second copy) and paints each
// page through a CTavPageCullDevice, so that a page keeps only what shows
// on it: the toolkit's own print makes a recording printer keep every
// table frame border of every page on every page.
class CTavPrintSnapshot : public CTavHtmlDocument {
    Q_OBJECT
public:
    // What a copy takes of the shown document.
    enum Content {
        CopyContent,    // its content, formats and settings
        SettingsOnly,   // its settings; the content comes with fill()
    };

    explicit CTavPrintSnapshot(const QTextDocument* shown, Content content = CopyContent, QObject* parent = nullptr);
    ~CTavPrintSnapshot() override;

    // A copy made with SettingsOnly gets the content html gives, bounded
    // and parsed as the shown document was: a long report's copy is made
    // this way on a worker, from the text the shown document came from.
    void fill(const QString& html);

    // Prints on printer, as often as asked (each time from the printer's
    // settings of that time).
    void print(QPrinter* printer);

    // The margins QTextDocument::print gives a printer that has none.
    static void setDefaultMargins(QPrinter* printer);

    // Where the pages' content and numbers go.
    struct Pages {
        QRectF body;
        QPointF numberAt;
        int count = 0;
    };
    // Lays the copy out on pages of body's size, measured on device (the
    // printer, or a device with its metrics).
    Pages layOut(QPaintDevice* device, const QSizeF& body);
    // Paints page (from 1) on target, the target's state then being that
    // of a new page, through cull (whose target is target).
    void drawPage(QPainter* target, CTavPageCullDevice* cull, const Pages& pages, int page);
    // The same for the pages from first on, one on each of targets (each
    // its own page's painter), in one pass of the layout.
    void drawPages(const QVector<QPainter*>& targets, CTavPageCullDevice* cull, const Pages& pages, int first);

private:
    void drawNumber(QPainter* target, const Pages& pages, int page);

    QTextFrameFormat m_rootFormat;
};
