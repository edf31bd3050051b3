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
    // The viewport is sized after the view's own resize event (and when a
    // scroll bar comes or goes): its geometry is the one to follow.
    m_viewport = m_view->viewport();
    m_viewport->installEventFilter(this);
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
    place();
    show();
    raise();
}

void CTavDocumentSign::place()
{
    // Over the viewport's top right corner, left of the vertical bar; a
    // note wider than the viewport wraps rather than losing its end.
    const QRect area = m_viewport->geometry();
    const int room = qMax(0, area.width() - 2 * kMargin);
    setWordWrap(false);
    const QSize natural = sizeHint();
    QSize size = natural;
    if (natural.width() > room) {
        setWordWrap(true);
        size = QSize(room, heightForWidth(room));
    }
    resize(size);
    move(area.right() - size.width() - kMargin + 1, area.top() + kMargin);
}

bool CTavDocumentSign::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}
