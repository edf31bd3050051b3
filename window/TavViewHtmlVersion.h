#pragma once

#include "TavViewHtmlExport.h"

// The module library's version ("major.minor.patch"), unmangled so that a
// host can resolve it with QLibrary::resolve("TavViewHtmlVersion").
extern "C" TAVVIEWHTML_EXPORT const char* TavViewHtmlVersion();
