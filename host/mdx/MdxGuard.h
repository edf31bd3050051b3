#pragma once

// Nothing throws out of the library: bodies that allocate run through
// these and turn an exception into an error code or a null pointer.

#include "TavMdx.h"

#include <new>

namespace mdx {

template <class F>
int guarded(F&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return MDX_E_MEMORY;
    } catch (...) {
        return MDX_E_ARG;
    }
}

template <class T, class F>
T* guardedPtr(F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return nullptr;
    }
}

} // namespace mdx
