#include "TavViewHtmlVersion.h"

extern "C" TAVVIEWHTML_EXPORT const char* TavViewHtmlVersion()
{
    return TAVVIEWHTML_VERSION_STRING;
}
