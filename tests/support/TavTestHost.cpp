/*
 * Builds each layer on the one before it, and destroys them in reverse.
 */
#include "TavTestHost.h"

TavTestHost::TavTestHost(const char* codec)
    : session(new CTavCliSes(&backend, codec)), app(new CTavCliApp(session.get())), module(new CTavCliMod(app.get()))
{
}

TavTestHost::~TavTestHost()
{
    module.reset();
    app.reset();
    session.reset();
}
