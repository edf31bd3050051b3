#pragma once

#include "TavHostExport.h"

#include <QPointer>
#include <QSet>

class CTavCliApp;
class CTavCliMod;
class CTavCliSes;

// A module's subscription object: holds the session and the events the
// module subscribed to. It survives its application (the application
// pointer is guarded); the session must outlive it.
class TAVCLIENT_EXPORT CTavCliAbo {
public:
    CTavCliAbo(CTavCliApp* app, CTavCliMod* mod);
    ~CTavCliAbo();
    CTavCliAbo(const CTavCliAbo&) = delete;
    CTavCliAbo& operator=(const CTavCliAbo&) = delete;

    CTavCliSes* m_ses = nullptr;
    CTavCliSes* Ses() const { return m_ses; }
    CTavCliMod* module() const { return m_mod; }

    // Adds events; messages of them reach the module's MessageData.
    int SubEvent(const int* events, int count);
    bool isSubscribed(int event) const { return m_events.contains(event); }
    QSet<int> events() const { return m_events; }

private:
    QPointer<CTavCliApp> m_app;
    CTavCliMod* m_mod = nullptr;
    QSet<int> m_events;
};
