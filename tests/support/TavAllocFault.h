#pragma once

// Failed allocations for tests: once armed, the n-th allocation made by
// code of the test program itself (the viewer is linked into it) throws
// std::bad_alloc, or returns null for the nothrow forms. Linking this in
// replaces the program's operator new and delete.
namespace allocfault {

enum class Scope {
    ThisThread,   // only the arming thread's allocations count
    AllThreads,   // every thread's (the viewer's workers too)
};

// Finds the program's code; true when found (call before arming).
bool init();
void arm(int n, Scope scope = Scope::ThisThread);
// Disarms; true when an allocation failed since arm().
bool disarm();

} // namespace allocfault
