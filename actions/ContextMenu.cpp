// placeholder: context menu
#include "CTavViewHtml.h"
void CTavViewHtml::CreateContextMenu() {}
void CTavViewHtml::SetContextMenuActions() {}
void CTavViewHtml::slotCustomMenuRequested(QPoint) {}
void CTavViewHtml::CheckSomeActions(QString) {}
QPointF CTavViewHtml::calcDialogPos(QPointF, QSizeF, QSize) { return {}; }
