#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

// Counts the layout passes of one document. The reports carry one small
// image of fixed size; each pass of the document layout over the text asks
// the image's handler (this object) for its size. Other askers (painting,
// the cursor, measuring) are told apart by the call stack: a pass is a call
// from the layout's documentChanged, and one pass may ask more than once.
// The handler is installed the moment the document gets its layout, so the
// first pass is counted too. Needs glibc's backtrace and the toolkit's
// exported symbols.
class PassCounter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // Counts on the document's present layout, if it has one, and on every
    // layout it gets later.
    explicit PassCounter(QTextDocument* doc);

    int passes = 0;

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

private:
    void install();

    QTextDocument* m_doc = nullptr;
    int m_passDepth = -1;      // stack depth of the pass being counted, -1 after it ended
};
