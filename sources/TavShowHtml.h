#pragma once

class QString;
class QTextDocument;
class QTextEdit;

// Puts html into doc and shows doc in view, laid out once, at the width the
// view ends up with. The plain road (setHtml, then setDocument) lays a long
// table out three to five times: a document's first layout is made without
// any width, and setDocument lays it out again for the view, even when the
// view shows it already; emptying the document hides the vertical scroll
// bar, so the new text is laid out without it and twice more when the bar
// comes back; and a view that has never been shown lays it out at a
// provisional width before its real one. What the view shows in the end is
// the same.
void tavShowHtml(QTextEdit* view, QTextDocument* doc, const QString& html);
