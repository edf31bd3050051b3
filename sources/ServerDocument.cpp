// placeholder: server document
#include "CTavViewHtml.h"
// Both answer false for any name and neither read nor write anything.
bool CTavViewHtml::LoadServerFile(const QString&, bool) { return false; }
bool CTavViewHtml::SaveServerFile(const QString&, const QString&, const QString&) { return false; }
void CTavViewHtml::OnReloadServerFileClick(bool) {}
