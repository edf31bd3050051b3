#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class CTavViewHtml;
class QWidget;

// A popup keeps the size and the place it is given while all of it lies
// inside its area. Otherwise it is made no larger than the area and moved
// inside, so that its buttons can always be reached.
QRect fitPopupRect(QPoint place, QSize size, QRect area);

// Where a popup of the module window may lie: below the window's toolbar,
// so that the toolbar and the find field stay in sight and in reach; the
// whole window only when the popup cannot be made that low.
QRect popupArea(const QWidget* popup);

// The size to place a popup with: its own size, or, while it still has the
// size it was cut down to, the size it had before.
QSize popupFullSize(const QWidget* popup);

// Moves and resizes the popup by fitPopupRect into its area, remembering
// its full size while it is cut down (so that a larger window gives it
// back), and keeps it inside while the window is resized.
void fitPopupInto(QWidget* popup, QPoint place, QSize fullSize);

// Places a popup of the module window next to its object menu (by
// calcDialogPos, with the popup's full size) and fits it in by
// fitPopupInto: the one road of every popup the object menu opens.
void placePopupBesideMenu(CTavViewHtml* mod, QWidget* popup);
