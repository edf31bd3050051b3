// placeholder: launch parameters
#include "CTavViewHtml.h"
int CTavViewHtml::SetParamCommand(QString) { return -1; }
