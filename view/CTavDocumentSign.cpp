#include "CTavDocumentSign.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextEdit>

namespace {

const int kMargin = 6;

} // namespace

CTavDocumentSign::CTavDocumentSign(QTextEdit* view)
    : QLabel(view)
    , m_view(view)
{
    setObjectName(QStringLiteral("documentSign"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setMargin(4);
    // The tool tip's colours: a note of the window, not of the report.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setFrameShape(QFrame::StyledPanel);
    hide();
    m_view->installEventFilter(this);
}

void CTavDocumentSign::setBusy(const QString& text)
{
    if (text == m_busy)
        return;
    m_busy = text;
    refresh();
}

void CTavDocumentSign::setNote(const QString& text)
{
    if (text == m_note)
        return;
    m_note = text;
    refresh();
}

void CTavDocumentSign::refresh()
{
    QStringList lines;
    if (!m_busy.isEmpty())
        lines << m_busy;
    if (!m_note.isEmpty())
        lines << m_note;
    if (lines.isEmpty()) {
        hide();
        return;
    }
    setText(lines.join(QLatin1Char('\n')));
    adjustSize();
    place();
    show();
    raise();
}

void CTavDocumentSign::place()
{
    // Over the viewport's top right corner, left of the vertical bar.
    const QRect area = m_view->viewport()->geometry();
    const int width = qMin(sizeHint().width(), qMax(0, area.width() - 2 * kMargin));
    resize(width, sizeHint().height());
    move(area.right() - width - kMargin + 1, area.top() + kMargin);
}

bool CTavDocumentSign::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}
