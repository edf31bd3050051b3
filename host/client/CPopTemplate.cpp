#include "CPopTemplate.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>

CPopTemplate::CPopTemplate(QWidget* parent, int tag) : QWidget(parent), m_tag(tag)
{
    // A child panel over the module window: opaque, framed, kept on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

CPopTemplate::~CPopTemplate() = default;

void CPopTemplate::moveToCenter()
{
    QRect area;
    if (QWidget* p = parentWidget()) {
        area = isWindow() ? QRect(p->mapToGlobal(QPoint(0, 0)), p->size()) : QRect(QPoint(0, 0), p->size());
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    } else {
        return;
    }
    const int x = area.x() + qMax(0, (area.width() - width()) / 2);
    const int y = area.y() + qMax(0, (area.height() - height()) / 2);
    move(x, y);
}

void CPopTemplate::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    raise();
    // The operator's keys go to the popup (Escape closes it), unless a
    // derived popup has already put the focus on one of its own widgets.
    QWidget* focused = window()->focusWidget();
    if (focused != this && !isAncestorOf(focused))
        setFocus(Qt::PopupFocusReason);
}

void CPopTemplate::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
}

void CPopTemplate::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
}

void CPopTemplate::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CPopTemplate::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
