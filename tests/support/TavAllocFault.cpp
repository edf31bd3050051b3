/*
 * Replaces the program's global operator new and delete so that a chosen allocation fails on
 * demand. init() must run first: it finds the program's executable address range, and until then
 * the range is empty and nothing fails. arm() starts a countdown, the new operators pass their
 * return address to shouldFail(), and disarm() tells whether the failure happened.
 */
#include "TavAllocFault.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <link.h>
#include <new>

namespace allocfault {
namespace {

uintptr_t g_textBegin = 0;
uintptr_t g_textEnd = 0;
// A thread's own countdown and flag are invisible to others, so disarm() must run on the thread
// that armed them.
thread_local int t_countdown = 0;
thread_local bool t_fired = false;
std::atomic<int> g_countdown{0};   // every thread's
std::atomic<bool> g_fired{false};

int findText(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && info->dlpi_name[0])
        return 0;   // the first entry without a name is the program itself
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            // Headers hold link-time addresses; adding the load base gives the range as mapped.
            g_textBegin = info->dlpi_addr + ph.p_vaddr;
            g_textEnd = g_textBegin + ph.p_memsz;
        }
    }
    return 1;
}

} // namespace

bool init()
{
    dl_iterate_phdr(findText, nullptr);
    return g_textEnd > g_textBegin;
}

void arm(int n, Scope scope)
{
    t_fired = false;
    g_fired = false;
    if (scope == Scope::AllThreads)
        g_countdown = n;
    else
        t_countdown = n;
}

bool disarm()
{
    t_countdown = 0;
    g_countdown = 0;
    const bool fired = t_fired || g_fired;
    t_fired = false;
    g_fired = false;
    return fired;
}

namespace {

inline bool shouldFail(void* caller)
{
    const bool shared = g_countdown.load(std::memory_order_relaxed) > 0;
    if (!shared && t_countdown <= 0)
        return false;
    // Calls made from shared libraries neither fail nor use up the countdown.
    const uintptr_t a = reinterpret_cast<uintptr_t>(caller);
    if (a < g_textBegin || a >= g_textEnd)
        return false;
    if (shared) {
        // fetch_sub returns the value before the decrement: armed with 3, callers get 3, 2, 1 and
        // the third fails. Threads racing past the check above may push it below zero, but just
        // one sees 1.
        if (g_countdown.fetch_sub(1) != 1)
            return false;
        g_fired = true;
        return true;
    }
    if (--t_countdown > 0)
        return false;
    t_fired = true;
    return true;
}

} // namespace
} // namespace allocfault

void* operator new(std::size_t n)
{
    // The address is taken here, since inside shouldFail() it could point into this operator.
    if (allocfault::shouldFail(__builtin_return_address(0)))
        throw std::bad_alloc();
    // malloc(0) may return null, which would pass for exhaustion.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (allocfault::shouldFail(__builtin_return_address(0)))
        throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (allocfault::shouldFail(__builtin_return_address(0)))
        return nullptr;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    if (allocfault::shouldFail(__builtin_return_address(0)))
        return nullptr;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
