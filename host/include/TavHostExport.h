#pragma once

// Symbol visibility of the two host libraries. The module and the demo
// host import them; each library defines its own *_BUILD macro.
#if defined(TAVMDX_BUILD)
#  define TAVMDX_EXPORT __attribute__((visibility("default")))
#else
#  define TAVMDX_EXPORT
#endif

#if defined(TAVCLIENT_BUILD)
#  define TAVCLIENT_EXPORT __attribute__((visibility("default")))
#else
#  define TAVCLIENT_EXPORT
#endif
