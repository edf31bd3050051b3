#pragma once

#include <QSizeF>

class QTextDocument;
class QTextEdit;

// The page width a document prepared for view must be laid out at: the
// viewport's width with the vertical bar shown, as attaching keeps it while
// a long document is attached. A view not shown yet gets its real size
// first, as showing the window will give it.
int tavLayoutWidth(QTextEdit* view);
// The same for the view's geometry as it stands (nothing is settled).
int tavCurrentLayoutWidth(QTextEdit* view);

// Attaches doc, prepared elsewhere, to view in place of what it shows, and
// leaves the view as filling one attached document with setHtml and then
// attaching it (setDocument) would: carryToEnd says whether that document
// was attached already (its new text then carries the cursor to the end,
// the bars stay at the top). laidOutAt is the page size doc is completely
// laid out at (width 0 or less when it is not laid out); attaching at that width does
// not lay it out again where the document's layout allows it.
void tavAttachDocument(QTextEdit* view, QTextDocument* doc, bool carryToEnd, const QSizeF& laidOutAt);

// Puts doc in place of the view's document, the same text laid out anew
// at laidOutAt (the view's page size now): the cursor, the selection and
// the scroll values stay as they are, as a relayout in place leaves them.
void tavSwapDocument(QTextEdit* view, QTextDocument* doc, const QSizeF& laidOutAt);
