#pragma once

#include "ScriptedBackend.h"

#include <CTavCliApp.h>
#include <CTavCliMod.h>
#include <CTavCliSes.h>

#include <memory>

// A scripted server, a session on it, the application and one plain module
// window, torn down in the order a host program does it (module first).
// Needs a QApplication.
struct TavTestHost {
    explicit TavTestHost(const char* codec = "Windows-1251");
    ~TavTestHost();
    TavTestHost(const TavTestHost&) = delete;
    TavTestHost& operator=(const TavTestHost&) = delete;

    ScriptedBackend backend;
    std::unique_ptr<CTavCliSes> session;
    std::unique_ptr<CTavCliApp> app;
    std::unique_ptr<CTavCliMod> module;
};
