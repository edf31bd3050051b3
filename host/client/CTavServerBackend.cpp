/*
 * Builds the parameter blocks in which replies and events travel, and gives the backend class an
 * accept that agrees to every request and a setEventSink that drops the sink. Both builders work
 * alike: create the block, add the fields while checking the number each one gets, then write the
 * values by number. A block is returned complete or not at all, and releasing it falls to the
 * caller.
 */
#include "CTavServerBackend.h"

#include <QDateTime>

CTavServerBackend::~CTavServerBackend() = default;

bool CTavServerBackend::accept(const TavRequest&)
{
    return true;
}

void CTavServerBackend::setEventSink(EventSink)
{
}

namespace {

// Text values cannot hold a NUL byte: the text ends at the first one.
int textLength(const QByteArray& bytes)
{
    return int(qstrnlen(bytes.constData(), size_t(bytes.size())));
}

} // namespace

MDXCliParam* TavMakeReply(int32_t status, const QByteArray& data)
{
    MDXCliParam* prm = MDXPrmCreate(1);
    if (!prm)
        return nullptr;
    // Readers take these fields by number, status as 0 and data as 2, so a field landing elsewhere
    // makes the block useless.
    if (MDXPrmFldAdd(prm, "status", MDX_T_INT32) != 0 || MDXPrmFldAdd(prm, "reserved", MDX_T_INT32) != 1
        || MDXPrmFldAdd(prm, "data", MDX_T_TEXT) != 2) {
        MDXPrmFree(prm);
        return nullptr;
    }
    MDRSetInt32(MDRFldByNum(prm, 0), prm, status);
    MDRSetInt32(MDRFldByNum(prm, 1), prm, 0);
    MDRSetText(MDRFldByNum(prm, 2), prm, data.constData(), textLength(data));
    return prm;
}

MDXCliParam* TavMakeEvent(int32_t event, const QByteArray& text)
{
    MDXCliParam* prm = MDXPrmCreate(10);
    if (!prm)
        return nullptr;
    static const struct {
        const char* name;
        uint8_t type;
    } fields[] = {
        {"kind", MDX_T_INT32}, {"event", MDX_T_INT32}, {"time", MDX_T_DOUBLE},
        {"source", MDX_T_INT32}, {"reserved", MDX_T_INT32}, {"text", MDX_T_TEXT},
    };
    for (int i = 0; i < 6; ++i) {
        if (MDXPrmFldAdd(prm, fields[i].name, fields[i].type) != i) {
            MDXPrmFree(prm);
            return nullptr;
        }
    }
    MDRSetInt32(MDRFldByNum(prm, 0), prm, 0);
    MDRSetInt32(MDRFldByNum(prm, 1), prm, event);
    // Seconds since the epoch with the milliseconds as fraction: 1500 ms becomes 1.5.
    MDRSetDouble(MDRFldByNum(prm, 2), prm, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    MDRSetInt32(MDRFldByNum(prm, 3), prm, 0);
    MDRSetInt32(MDRFldByNum(prm, 4), prm, 0);
    MDRSetText(MDRFldByNum(prm, 5), prm, text.constData(), textLength(text));
    return prm;
}
