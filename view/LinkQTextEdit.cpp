#include "LinkQTextEdit.h"

#include "CTavStepCursor.h"
#include "TavGuard.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>

LinkQTextEdit::LinkQTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
}

LinkQTextEdit::~LinkQTextEdit() = default;

void LinkQTextEdit::mousePressEvent(QMouseEvent* e)
{
    // Every button: the right button's press must reach the window before
    // the context-menu request of the same click does.
    tavGuard(nullptr, "LinkQTextEdit::mousePressEvent", [&] {
        m_pressedAnchor = anchorUnder(e->pos());
        emit linkClicked(m_pressedAnchor.isEmpty() ? QString("") : m_pressedAnchor);
        QTextEdit::mousePressEvent(e);
    });
}

void LinkQTextEdit::mouseReleaseEvent(QMouseEvent* e)
{
    tavGuard(nullptr, "LinkQTextEdit::mouseReleaseEvent", [&] {
        if (!m_pressedAnchor.isEmpty() && anchorUnder(e->pos()) == m_pressedAnchor)
            m_pressedAnchor = QString();
        QTextEdit::mouseReleaseEvent(e);
    });
}

void LinkQTextEdit::endGesture()
{
    const QTextCursor kept = textCursor();
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    const QPoint inside(0, 0);
    // Off every line: the release neither ticks a check box nor opens a link.
    const QPoint outside(-1, -1);
    QMouseEvent press(QEvent::MouseButtonPress, inside, viewport()->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, viewport()->mapToGlobal(outside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The view's own handlers, not this class's: the press is no click of
    // the operator's and reports no anchor. Pressed twice: within the
    // double-click interval the first press counts as the third click of a
    // triple click (it stops that timer); a press inside a selection only
    // arms a drag, so the selection goes first.
    for (int i = 0; i < 2; ++i) {
        QTextCursor collapsed = textCursor();
        collapsed.clearSelection();
        setTextCursor(collapsed);
        QTextEdit::mousePressEvent(&press);
    }
    QTextEdit::mouseReleaseEvent(&release);
    m_pressedAnchor = QString();
    setTextCursor(kept);
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
}

QPoint LinkQTextEdit::documentOffset() const
{
    const QScrollBar* h = horizontalScrollBar();
    return QPoint(h->isRightToLeft() ? h->maximum() - h->value() : h->value(), verticalScrollBar()->value());
}

QString LinkQTextEdit::anchorUnder(const QPoint& pos) const
{
    // The point in document coordinates, as the view maps it.
    const QTextDocument* doc = document();
    const int at = doc->documentLayout()->hitTest(QPointF(pos + documentOffset()), Qt::ExactHit);
    if (at < 0)
        return QString();
    const QTextBlock block = doc->findBlock(at);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(at))
            return fragment.charFormat().anchorHref();
    }
    return QString();
}

void LinkQTextEdit::paintEvent(QPaintEvent* e)
{
    tavGuard(nullptr, "LinkQTextEdit::paintEvent", [&] {
        const QRect rect = paintRectFor(e->rect());
        if (rect == e->rect()) {
            QTextEdit::paintEvent(e);
            return;
        }
        QPaintEvent reaching(rect);
        QTextEdit::paintEvent(&reaching);
    });
}

QRect LinkQTextEdit::paintRectFor(const QRect& rect) const
{
    QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const QPoint offset = documentOffset();
    const qreal top = rect.top() + offset.y();
    qreal reach = top;
    // The tables under points along the top edge (a point beside a table
    // finds none; cells side by side may hold tables of their own), and
    // the tables around those.
    const int kPoints = 8;
    int previous = -1;
    for (int i = 0; i < kPoints; ++i) {
        const int x = rect.left() + (rect.width() - 1) * i / (kPoints - 1);
        const int at = layout->hitTest(QPointF(x + offset.x(), top), Qt::FuzzyHit);
        if (at < 0 || at == previous)
            continue;
        previous = at;
        QTextCursor cursor(doc);
        cursor.setPosition(at);
        for (QTextFrame* frame = cursor.currentFrame(); frame; frame = frame->parentFrame()) {
            auto* table = qobject_cast<QTextTable*>(frame);
            if (!table || table->rows() < 2)
                continue;
            const QTextTableCell cell = table->cellAt(at);
            if (!cell.isValid() || cell.row() + cell.rowSpan() < table->rows())
                continue;
            // A cell of the row above the last begins above the last row's
            // top: its first block is a point inside that row.
            const QTextTableCell above = table->cellAt(table->rows() - 2, cell.column());
            if (!above.isValid())
                continue;
            const QRectF block = layout->blockBoundingRect(doc->findBlock(above.firstPosition()));
            if (block.isValid())
                reach = std::min(reach, block.top());
        }
    }
    if (reach >= top)
        return rect;
    QRect reaching = rect;
    reaching.setTop(int(std::floor(reach)) - offset.y());
    return reaching;
}

void LinkQTextEdit::setStepCursor(const QTextCursor& cursor, bool beforePaint)
{
    QWidget* port = viewport();
    if (!beforePaint || !port->updatesEnabled()) {
        commitSteps();
        setTextCursor(cursor);
        return;
    }
    const QTextCursor from = textCursor();
    // The scroll where each step's would leave it (where a walk ends up
    // depends on the way), the pixels left to the one paint after them all
    // rather than moved for nothing.
    port->setUpdatesEnabled(false);
    if (CTavStepCursor::set(this, cursor)) {
        scrollToStep(cursor);
        if (!m_stepsOwed) {
            m_stepsOwed = true;
            m_stepsFrom = from;
            QMetaObject::invokeMethod(this, [this] { commitSteps(); }, Qt::QueuedConnection);
        }
    } else {
        setTextCursor(cursor);
    }
    port->setUpdatesEnabled(true);
}

void LinkQTextEdit::commitSteps()
{
    tavGuard(nullptr, "LinkQTextEdit::commitSteps", [&] {
        if (!m_stepsOwed)
            return;
        m_stepsOwed = false;
        const QTextCursor to = textCursor();
        // From where the steps started, unless the document went meanwhile.
        if (m_stepsFrom.document() == to.document())
            CTavStepCursor::set(this, m_stepsFrom);
        m_stepsFrom = QTextCursor();
        QWidget* port = viewport();
        const bool updates = port->updatesEnabled();
        port->setUpdatesEnabled(false);
        setTextCursor(to);
        port->setUpdatesEnabled(updates);
    });
}

void LinkQTextEdit::scrollToStep(const QTextCursor& cursor)
{
    // What ensureCursorVisible does, on the caret's line alone: with no
    // horizontal scrolling the caret's x changes nothing, and working it
    // out shapes the line again. Anything else goes the toolkit's way.
    QScrollBar* hbar = horizontalScrollBar();
    QScrollBar* vbar = verticalScrollBar();
    if (hbar->isVisible() || hbar->maximum() != 0 || isRightToLeft()) {
        ensureCursorVisible();
        return;
    }
    const QTextBlock block = cursor.block();
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || !layout) {
        ensureCursorVisible();
        return;
    }
    const QPointF at = document()->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLine line = layout->lineForTextPosition(cursor.position() - block.position());
    const QRectF caret = line.isValid() ? QRectF(at.x(), at.y() + line.y(), 1, line.height()) : QRectF(at.x(), at.y(), 1, 10);
    const QRect rect = caret.toRect();
    // A caret below the scroll range: the toolkit adjusts the bars first.
    if (vbar->isVisible() && vbar->maximum() < rect.bottom()) {
        ensureCursorVisible();
        return;
    }
    if (rect.y() < vbar->value())
        vbar->setValue(rect.y());
    else if (rect.y() + rect.height() > vbar->value() + viewport()->height())
        vbar->setValue(rect.y() + rect.height() - viewport()->height());
}
