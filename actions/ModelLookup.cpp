// placeholder: model lookups
#include "CTavViewHtml.h"
#include "ModelLookup.h"
void CTavViewHtml::loadTables() {}
bool GetRecByKey(CTavCliSes*, std::string, CMDArray&) { return false; }
bool isMeas(CTavCliSes*, QString, int*) { return false; }
bool isEquipment(CTavCliSes*, CModelTable*, QString) { return false; }
