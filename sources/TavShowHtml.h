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
// the same, and so are its cursor and scroll bars: a document attached here
// opens at the top with the cursor at the start; a document shown already
// keeps the cursor where the new text carries it (the end) and the bars at
// 0, so a view first shown after such a load scrolls to the end, as it does
// on the plain road.
void tavShowHtml(QTextEdit* view, QTextDocument* doc, const QString& html);
