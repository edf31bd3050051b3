#include "PopupFit.h"

#include "CPopupFitKeeper.h"
#include "CTavViewHtml.h"

#include <QMenu>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

QRect fitPopupRect(QPoint place, QSize size, QSize window)
{
    const QRect placed(place, size);
    // A window not laid out yet gives no bounds to fit in.
    if (window.isEmpty() || QRect(QPoint(0, 0), window).contains(placed))
        return placed;
    const int width = qMin(size.width(), window.width());
    const int height = qMin(size.height(), window.height());
    const int x = qBound(0, place.x(), qMax(0, window.width() - width));
    const int y = qBound(0, place.y(), qMax(0, window.height() - height));
    return QRect(x, y, width, height);
}

QSize popupFullSize(const QWidget* popup)
{
    const auto* keeper = popup->findChild<CPopupFitKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    return keeper ? keeper->fullSize() : popup->size();
}

void fitPopupInto(QWidget* popup, QPoint place, QSize fullSize, QSize window)
{
    const QRect fitted = fitPopupRect(place, fullSize, window);
    popup->resize(fitted.size());
    // The popup's minimum size may keep it larger than asked: it then goes
    // to the window's top left corner.
    popup->move(fitPopupRect(fitted.topLeft(), popup->size(), window).topLeft());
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
    fitPopupInto(popup, place.toPoint(), fullSize, mod->size());
}
