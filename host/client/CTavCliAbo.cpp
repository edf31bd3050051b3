/*
 * Holds the event numbers a module wants: SubEvent adds to the set and registers with the
 * application, and the destructor takes the registration back.
 */
#include "CTavCliAbo.h"

#include "CTavCliApp.h"

CTavCliAbo::CTavCliAbo(CTavCliApp* app, CTavCliMod* mod) : m_app(app), m_mod(mod)
{
    m_ses = app ? app->session() : nullptr;
}

CTavCliAbo::~CTavCliAbo()
{
    if (m_app)
        m_app->unsubscribe(this);
}

int CTavCliAbo::SubEvent(const int* events, int count)
{
    if (!events || count <= 0)
        return -1;
    for (int i = 0; i < count; ++i)
        m_events.insert(events[i]);
    if (m_app)
        m_app->subscribe(this);
    return 1;
}
