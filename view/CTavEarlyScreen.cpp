#include "CTavEarlyScreen.h"

#include <QEvent>
#include <QPainter>
#include <QTextEdit>

CTavEarlyScreen::CTavEarlyScreen(QTextEdit* view)
    : QWidget(view)
    , m_viewport(view->viewport())
{
    setObjectName(QStringLiteral("earlyScreen"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Not yet the document: nothing here answers the mouse.
    setCursor(Qt::BusyCursor);
    hide();
    m_viewport->installEventFilter(this);
}

void CTavEarlyScreen::showPicture(const QImage& picture)
{
    m_picture = picture;
    setGeometry(m_viewport->geometry());
    show();
    update();
}

void CTavEarlyScreen::drop()
{
    if (m_picture.isNull())
        return;
    m_picture = QImage();
    hide();
}

void CTavEarlyScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Where the picture ends (the viewport is wider without the bar the
    // document will have), the viewport's own background.
    painter.fillRect(rect(), m_viewport->palette().brush(m_viewport->backgroundRole()));
    painter.drawImage(QPoint(0, 0), m_picture);
}

bool CTavEarlyScreen::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // Taken here: under the picture is another document.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool CTavEarlyScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Another size or place of the viewport: the picture no longer fits.
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        drop();
    return QWidget::eventFilter(watched, event);
}
