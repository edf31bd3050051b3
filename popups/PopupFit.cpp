#include "PopupFit.h"

#include "CPopupFitKeeper.h"
#include "CTavViewHtml.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

QRect fitPopupRect(QPoint place, QSize size, QRect area)
{
    const QRect placed(place, size);
    // A window not laid out yet gives no bounds to fit in.
    if (area.isEmpty() || area.contains(placed))
        return placed;
    const int width = qMin(size.width(), area.width());
    const int height = qMin(size.height(), area.height());
    const int x = qBound(area.left(), place.x(), qMax(area.left(), area.right() + 1 - width));
    const int y = qBound(area.top(), place.y(), qMax(area.top(), area.bottom() + 1 - height));
    return QRect(x, y, width, height);
}

QRect popupArea(const QWidget* popup)
{
    const QWidget* window = popup->parentWidget();
    if (!window)
        return QRect();
    const QRect whole = window->rect();
    // The toolbar sits above the report: the central widget starts below it
    // once the window is laid out.
    const auto* main = qobject_cast<const QMainWindow*>(window);
    const QWidget* central = main ? main->centralWidget() : nullptr;
    if (!central)
        return whole;
    const QRect below(0, central->y(), whole.width(), whole.height() - central->y());
    const int lowest = qMax(popup->minimumSizeHint().height(), popup->minimumHeight());
    return below.height() >= lowest ? below : whole;
}

QSize popupFullSize(const QWidget* popup)
{
    const auto* keeper = popup->findChild<CPopupFitKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    return keeper ? keeper->fullSize() : popup->size();
}

void fitPopupInto(QWidget* popup, QPoint place, QSize fullSize)
{
    const QRect area = popupArea(popup);
    const QRect fitted = fitPopupRect(place, fullSize, area);
    popup->resize(fitted.size());
    // The popup's minimum size may keep it larger than asked: it then goes
    // to the area's top left corner.
    popup->move(fitPopupRect(fitted.topLeft(), popup->size(), area).topLeft());
    auto* keeper = popup->findChild<CPopupFitKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    if (!keeper)
        keeper = new CPopupFitKeeper(popup);
    keeper->fitted(fullSize);
}

void placePopupBesideMenu(CTavViewHtml* mod, QWidget* popup)
{
    // Placed with its full size; cut down only where the window is too
    // small to show all of it, its buttons included.
    const QPoint menuPos = mod->m_contextMenu ? mod->m_contextMenu->pos() : QPoint();
    const QSize fullSize = popupFullSize(popup);
    const QPointF place = mod->calcDialogPos(QPointF(menuPos), QSizeF(fullSize), mod->size());
    fitPopupInto(popup, place.toPoint(), fullSize);
}
