#pragma once

#include <QTextDocument>

class QString;
class QTextCursor;
class QTextEdit;

// The cheap half of a find step, through the toolkit's private
// declarations of its text control and document: only with a toolkit
// version they have been checked against (at configure time and against
// the running toolkit); elsewhere set() does nothing and says so, and
// find() is the document's own.
//
// set() sets a text edit's cursor and nothing else: no repaint of the old
// and new selection, no scroll to it, no signal. The toolkit's
// setTextCursor works out the rectangles of both selections and of the
// caret for its repaint and scroll, each a lookup of the block's place in
// its table cell: most of a find step's cost in a long table, and wasted
// on steps that are never painted. The caller then owes the edit one
// setTextCursor before its next paint.
class CTavStepCursor {
public:
    static bool available();

    // False when not available or edit has no text control of its own.
    static bool set(QTextEdit* edit, const QTextCursor& cursor);

    // doc->find(text, from, flags), the match's x on its line (what a move
    // up or down keeps) left to be worked out when a move needs it, as the
    // toolkit leaves it during an edit: working it out shapes the match's
    // line again (the layout keeps no glyphs), most of a find's cost on a
    // shown document. The same match either way.
    static QTextCursor find(QTextDocument* doc, const QString& text, const QTextCursor& from,
                            QTextDocument::FindFlags flags);
};
