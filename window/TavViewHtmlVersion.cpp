#include "TavViewHtmlVersion.h"

#ifndef TAVVIEWHTML_VERSION
#  error "the build defines TAVVIEWHTML_VERSION"
#endif

extern "C" TAVVIEWHTML_EXPORT const char* TavViewHtmlVersion()
{
    return TAVVIEWHTML_VERSION;
}
