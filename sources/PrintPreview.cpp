// placeholder: print preview
#include "CTavViewHtml.h"
void CTavViewHtml::OnPrintPreviewClick(bool) {}
