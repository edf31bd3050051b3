// placeholder: passport action
#include "CTavViewHtml.h"
void CTavViewHtml::OnShowPassportAction() {}
