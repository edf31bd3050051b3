#pragma once

#include <TavMdx.h>

#include <QString>

#include <string>

class CModelTable;
class CTavCliSes;

// What a key names, asked of the server each time ("RecByKeyLink").
bool GetRecByKey(CTavCliSes* ses, std::string key, CMDArray& records);
bool isMeas(CTavCliSes* ses, QString key, int* locId);
bool isEquipment(CTavCliSes* ses, CModelTable* tables, QString key);
