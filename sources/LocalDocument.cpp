// placeholder: local documents
#include "CTavViewHtml.h"
void CTavViewHtml::LoadHtmlOnClick(bool) {}
void CTavViewHtml::SaveHtmlOnClick(bool) {}
void CTavViewHtml::ClearHtmlOnClick(bool) {}
void CTavViewHtml::slot_fileDialogSelected(QString) {}
void CTavViewHtml::slot_fileDialog2_Selected(QString) {}
