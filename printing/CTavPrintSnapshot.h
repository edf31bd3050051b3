#pragma once

#include "CTavHtmlDocument.h"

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
    // A copy of shown's content, formats and document settings.
    explicit CTavPrintSnapshot(const QTextDocument* shown, QObject* parent = nullptr);
    ~CTavPrintSnapshot() override;

    // Prints on printer, as often as asked (each time from the printer's
    // settings of that time).
    void print(QPrinter* printer);
};
