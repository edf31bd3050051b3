// placeholder: automatic update
#include "CTavViewHtml.h"
// Ignores its argument and answers 1 to whatever comes in.
int CTavViewHtml::MessageData(MDXCliParam*) { return 1; }
void CTavViewHtml::SetSubscriptionButton(bool) {}
void CTavViewHtml::OnSubscriptionButtonClick(bool) {}
