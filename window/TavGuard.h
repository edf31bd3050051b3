#pragma once

#include <CTavCliMod.h>

#include <exception>
#include <functional>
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

using TavLogFn = std::function<void(int, const QString&, const QString&)>;

inline void report(const TavLogFn& log, const char* where, const char* what) noexcept
{
    try {
        if (log)
            log(2, QString::fromLatin1(where), QStringLiteral("Исключение: %1").arg(QString::fromLocal8Bit(what)));
    } catch (...) {
    }
}

template <typename Sink, typename F, typename R>
R guarded(const Sink& sink, const char* where, R fallback, F&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        report(sink, where, "out of memory");
    } catch (const std::exception& e) {
        report(sink, where, e.what());
    } catch (...) {
        report(sink, where, "unknown exception");
    }
    return fallback;
}
} // namespace TavGuardDetail

// The same for the module's helpers, which hold the window's log (level,
// source, text) rather than the window.
template <typename F>
auto tavGuardLog(const TavGuardDetail::TavLogFn& log, const char* where, F&& body) noexcept
    -> std::enable_if_t<std::is_void<decltype(body())>::value>
{
    TavGuardDetail::guarded(log, where, 0, [&] {
        body();
        return 0;
    });
}

template <typename F, typename R>
R tavGuardLog(const TavGuardDetail::TavLogFn& log, const char* where, R fallback, F&& body) noexcept
{
    return TavGuardDetail::guarded(log, where, fallback, std::forward<F>(body));
}

template <typename F>
auto tavGuard(CTavCliMod* mod, const char* where, F&& body) noexcept
    -> std::enable_if_t<std::is_void<decltype(body())>::value>
{
    TavGuardDetail::guarded(mod, where, 0, [&] {
        body();
        return 0;
    });
}

template <typename F, typename R>
R tavGuard(CTavCliMod* mod, const char* where, R fallback, F&& body) noexcept
{
    return TavGuardDetail::guarded(mod, where, fallback, std::forward<F>(body));
}
