// placeholder: measurement parameters tool
#include "CToolMeasParams.h"
CToolMeasParams::CToolMeasParams(CTavCliMod* owner) : CTavToolObject(owner) { setObjectName("measparams"); }
CToolMeasParams::~CToolMeasParams() = default;
void CToolMeasParams::LoadMeasParams() {}
void CToolMeasParams::run() {}
