#pragma once

#include <CTavCliMod.h>

#include <exception>
#include <new>
#include <type_traits>

// Every call from the host into the module (virtuals, slots) runs through
// tavGuard: an exception inside becomes one log line (when logging itself
// still works) and the fallback result, never a terminated host.
namespace TavGuardDetail {
inline void report(CTavCliMod* mod, const char* where, const char* what) noexcept
{
    try {
        if (mod)
            mod->LogFile(2, QString::fromLatin1(where), QStringLiteral("Исключение: %1").arg(QString::fromLocal8Bit(what)));
    } catch (...) {
    }
}
} // namespace TavGuardDetail

template <typename F>
auto tavGuard(CTavCliMod* mod, const char* where, F&& body) noexcept
    -> std::enable_if_t<std::is_void<decltype(body())>::value>
{
    try {
        body();
    } catch (const std::bad_alloc&) {
        TavGuardDetail::report(mod, where, "out of memory");
    } catch (const std::exception& e) {
        TavGuardDetail::report(mod, where, e.what());
    } catch (...) {
        TavGuardDetail::report(mod, where, "unknown exception");
    }
}

template <typename F, typename R>
R tavGuard(CTavCliMod* mod, const char* where, R fallback, F&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        TavGuardDetail::report(mod, where, "out of memory");
    } catch (const std::exception& e) {
        TavGuardDetail::report(mod, where, e.what());
    } catch (...) {
        TavGuardDetail::report(mod, where, "unknown exception");
    }
    return fallback;
}
