/*
 * Only hands app to the base; moc supplies the signals' bodies.
 */
#include "CTavViewHtmlSignals.h"

CTavViewHtmlSignals::CTavViewHtmlSignals(CTavCliApp* app)
    : CTavCliMod(app)
{
}
