// placeholder: manual input and remote control
#include "CTavViewHtml.h"
void CTavViewHtml::OnSetManuslAction() {}
void CTavViewHtml::OnRemoteControlAction() {}
