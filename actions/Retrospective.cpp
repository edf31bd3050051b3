// placeholder: retrospective
#include "CTavViewHtml.h"
void CTavViewHtml::OnShowRetroAction() {}
void CTavViewHtml::showHistoryDialog() {}
// Ignores its arguments and returns a default-constructed QDateTime, which is null and invalid.
QDateTime CTavViewHtml::subtractTime(QDate, QTime, int) { return {}; }
void CTavViewHtml::OnNoSelectTimeButtonClick(bool) {}
