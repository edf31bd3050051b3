#pragma once

// The module library is built with hidden visibility; only the factory and
// the classes marked here are exported.
#if defined(TAVVIEWHTML_BUILD)
#  define TAVVIEWHTML_EXPORT __attribute__((visibility("default")))
#else
#  define TAVVIEWHTML_EXPORT
#endif
