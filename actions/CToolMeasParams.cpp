#include "CToolMeasParams.h"

#include "TavGuard.h"

#include <CTavCliSes.h>

#include <QDateTime>
#include <QString>

#include <cstring>

namespace {
// Releases a reply block on every way out of the exchange.
class ReplyHolder {
public:
    ReplyHolder(CTavCliSes* ses, MDXCliParam* prm) : m_ses(ses), m_prm(prm) {}
    ~ReplyHolder()
    {
        if (m_prm)
            m_ses ? m_ses->PrmFree(m_prm) : MDXPrmFree(m_prm);
    }
    ReplyHolder(const ReplyHolder&) = delete;
    ReplyHolder& operator=(const ReplyHolder&) = delete;

private:
    CTavCliSes* m_ses = nullptr;
    MDXCliParam* m_prm = nullptr;
};
} // namespace

CToolMeasParams::CToolMeasParams(CTavCliMod* owner)
    : CTavToolObject(owner)
{
    setObjectName(QStringLiteral("measparams"));
}

CToolMeasParams::~CToolMeasParams() = default;

void CToolMeasParams::run()
{
    const QDateTime start = QDateTime::currentDateTime();
    // The body runs on the tool's thread: nothing may escape it, and the
    // host log is not touched from here (no module is passed to the guard).
    tavGuard(nullptr, "CToolMeasParams::run", [&] {
        m_state = Running;
        LoadMeasParams();
        if (m_state == Running)
            m_state = Success;
    });
    if (m_state == Running) {
        // An exception left the exchange half done.
        m_measParams.clear();
        m_state = Failure;
    }
    m_runTime = int(start.msecsTo(QDateTime::currentDateTime()));
}

void CToolMeasParams::LoadMeasParams()
{
    if (m_state != Running)
        return;

    const QByteArray body = QStringLiteral("locId=%1").arg(m_locId).toUtf8();
    CTavCliSes* ses = Ses();
    if (!ses || !ses->PacketExec("MeasParams", body.constData(), body.size())) {
        m_state = Failure;
        return;
    }

    MDXCliParam* reply = nullptr;
    if (!WaitResult(&reply, -1) || !reply) {
        if (reply)
            ses->PrmFree(reply);
        if (m_state == Running)
            m_state = Failure;
        return;
    }
    const ReplyHolder holder(ses, reply);

    int32_t status = -1;
    if (MDRGetAsInt32(MDRFldByNum(reply, 0), reply, &status) != MDX_OK || status != 0) {
        m_state = Failure;
        return;
    }

    MDXVal val;
    if (MDRGetVal(MDRFldByNum(reply, 2), reply, &val) != MDX_OK || val.isNull || val.type != MDX_T_TEXT
        || !val.text || val.i <= 0) {
        m_state = Failure;
        return;
    }
    // The block is taken up to its first zero byte; one that starts with
    // a zero byte has nothing to hand over.
    const int len = int(strnlen(val.text, size_t(val.i)));
    if (len == 0) {
        m_state = Failure;
        return;
    }
    m_measParams = QByteArray(val.text, len);
}
