// placeholder: links menu
#include "CTavViewHtml.h"
bool CTavViewHtml::CreateLinkMenu(const QString&, QMenu*, const QObject*, const char*) { return false; }
void CTavViewHtml::OnLinksAction() {}
