#pragma once

#include <QString>
#include <QTextCursor>
#include <QTextEdit>

// A text view that reports the anchor under every mouse press, before the
// press is handled, so that a right-click's context-menu request already
// sees it. It never navigates.
class LinkQTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit LinkQTextEdit(QWidget* parent = nullptr);
    ~LinkQTextEdit() override;

    QString m_pressedAnchor;

    // Ends what a mouse gesture keeps of the document the view showed
    // before its last setDocument: the text control keeps the word of the
    // last double click and the block of the last triple click across
    // setDocument, and while the button stays held (or on the next
    // Shift+click) it extends them and makes them its cursor, a cursor
    // into a document that is no longer shown. A plain press forgets both,
    // a release ends the press; the cursor and the scroll values are put
    // back as they were, so nothing else of the view changes.
    void endGesture();

    // The anchor under pos (viewport coordinates), as anchorAt() finds it,
    // but without walking the document from its start (anchorAt's format
    // lookup visits every block above the point: seconds at the end of a
    // long table): the character under the point, its block found by
    // position and the fragment there.
    QString anchorUnder(const QPoint& pos) const;

    // The rectangle (viewport coordinates) a paint of rect is drawn over.
    // The toolkit's table painting finds the first row to draw by the
    // clip's top; a clip whose top lies below the top of a table's last row
    // (the caret's blink in the last row, a selection or a hover there)
    // finds none and makes it walk every cell of the table from its first
    // row: half a second for each blink at the end of a long report. A clip
    // reaching up into the row above is found at once; what is painted
    // stays the update region's (the painter's system clip), so the pixels
    // are the same.
    QRect paintRectFor(const QRect& rect) const;

    // Makes cursor the view's text cursor for one step of a walk (a find
    // press). A step taken before the previous one was painted (a script,
    // queued presses, a held key) sets the cursor alone where the toolkit
    // allows it (CTavStepCursor), and scrolls to it as setTextCursor would:
    // textCursor() and the scroll values are the step's at once, and one
    // call before the next paint makes it the view's cursor from the one
    // the walk's steps started at, with the repaint and the signals of that
    // single step. The screen then is what a plain setTextCursor of every
    // step shows once the last is painted.
    void setStepCursor(const QTextCursor& cursor, bool beforePaint);

signals:
    void linkClicked(const QString& metaData);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // Paints as the view does, over paintRectFor's rectangle.
    void paintEvent(QPaintEvent* e) override;

private:
    // The setTextCursor the unpainted steps owe, before the next paint.
    void commitSteps();
    // Scrolls to cursor as setTextCursor would.
    void scrollToStep(const QTextCursor& cursor);

    // The document's offset in the viewport, as the view scrolls it.
    QPoint documentOffset() const;

    // The view's cursor before the first unpainted step; null when no step
    // is owed.
    QTextCursor m_stepsFrom;
    bool m_stepsOwed = false;
};
