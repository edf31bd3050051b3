/*
 * Runs server requests on worker threads. Perform starts run(), which encodes the tool's input,
 * passes it to exchange, checks the answer with okData, stores the result and returns the reply
 * block to the session. The outcome is left in m_state, with the elapsed milliseconds in
 * m_runTime. Input, result and state are plain members shared with the calling thread, so they
 * should be left alone until the body has finished. Tools that own a result wait for the thread in
 * their own destructor before freeing it.
 */
#include "CTavToolObject.h"

#include "CLiteModel.h"
#include "CTavCliAbo.h"
#include "CTavCliMod.h"
#include "CTavCliSes.h"
#include "TavReplyFields.h"

#include <QElapsedTimer>

#include <algorithm>
#include <string>

namespace {

// Sends one request through the tool's session and waits for its reply
// without a limit (a dropped link ends the wait). Null when nothing came.
MDXCliParam* exchange(CTavToolObject* tool, const char* name, const QByteArray& body)
{
    // A refused send returns at once, since no reply would follow it. A block handed back belongs
    // to the caller, who gives it to PrmFree of the session.
    CTavCliSes* ses = tool->Ses();
    if (!ses || !ses->PacketExec(name, body.constData(), body.size()))
        return nullptr;
    MDXCliParam* reply = nullptr;
    if (!tool->WaitResult(&reply, -1))
        return nullptr;
    return reply;
}

// Status 0 and the data text of a reply; false otherwise.
bool okData(const MDXCliParam* reply, QByteArray* data)
{
    int32_t status = -1;
    return TavReplyFields::status(reply, &status) && status == 0 && TavReplyFields::data(reply, data);
}

// Packs a one-text-field array; rows hold the field values in order.
bool packRows(const char* const* names, int fieldCount, const QList<QList<QByteArray>>& rows, QByteArray* out)
{
    // All fields are text. A row shorter than fieldCount leaves its last fields unset, and surplus
    // values are ignored. Any failure leaves out untouched, because it is assigned only after
    // packing succeeded.
    CMDArray arr;
    if (arr.m_res != 0 || !arr.m_h)
        return false;
    for (int i = 0; i < fieldCount; ++i) {
        if (MDAFldAdd(arr.m_h, names[i], MDX_T_TEXT) != i)
            return false;
    }
    for (const QList<QByteArray>& row : rows) {
        MDXRec* rec = MDARecAdd(arr.m_h);
        if (!rec)
            return false;
        for (int i = 0; i < fieldCount && i < row.size(); ++i) {
            const QByteArray& v = row.at(i);
            // The text ends at the first NUL, so the five bytes "ab\0cd" are written as "ab".
            const int len = int(qstrnlen(v.constData(), size_t(v.size())));
            if (MDRSetText(MDRFldByNum(arr.m_h, i), rec, v.constData(), len) != MDX_OK)
                return false;
        }
    }
    std::string packed;
    if (MDXArrayPack(arr.m_h, packed) != MDX_OK)
        return false;
    *out = QByteArray(packed.data(), int(packed.size()));
    return true;
}

// Records of a unpacked array in the order of its key 0.
int recordCount(MDAHandle h)
{
    // Records are reached through key 0, so an array without keys counts as empty; a negative
    // count also becomes 0.
    const int n = MDAKeyCount(h) > 0 ? MDARecCount(h, 0) : 0;
    return n > 0 ? n : 0;
}

} // namespace

// ---------------------------------------------------------------------------

CTavToolObject::CTavToolObject(CTavCliMod* owner, QObject* parent) : QThread(parent), m_owner(owner)
{
}

CTavToolObject::~CTavToolObject()
{
    // A thread object must not go while its body runs.
    wait();
}

int CTavToolObject::Perform(bool async)
{
    // A call made while the body runs does not start a second one; it joins the run in progress.
    // The state is set before start() so that the caller cannot read the previous outcome in
    // between.
    if (!isRunning()) {
        m_state = Running;
        start();
    }
    if (async)
        return Running;   // the body owns m_state until it has finished
    wait();
    return m_state;
}

bool CTavToolObject::WaitResult(MDXCliParam** reply, int timeoutMs)
{
    CTavCliSes* ses = Ses();
    // The reply pointer is cleared here as well, so a caller that ignores the result does not use
    // an old block.
    if (!ses) {
        if (reply)
            *reply = nullptr;
        return false;
    }
    return ses->WaitResult(reply, timeoutMs);
}

CTavCliSes* CTavToolObject::Ses() const
{
    // Looked up anew on every call, because the owner's m_abo or its session may be absent;
    // callers must expect null.
    return m_owner && m_owner->m_abo ? m_owner->m_abo->Ses() : nullptr;
}

// ---------------------------------------------------------------------------

CToolLiteModel::CToolLiteModel(CTavCliMod* owner, QObject* parent) : CTavToolObject(owner, parent)
{
    setObjectName(QStringLiteral("LiteModel"));
}

CToolLiteModel::~CToolLiteModel()
{
    // Has to come first: run() replaces m_model, and the wait in the base destructor would happen
    // only after this body had deleted it.
    wait();
    if (m_model) {
        m_model->Clear();
        delete m_model;
        m_model = nullptr;
    }
}

void CToolLiteModel::run()
{
    QElapsedTimer clock;
    clock.start();
    m_state = Running;
    // The old model goes before the request is sent, so pointers into it die here, and a failed
    // run leaves m_model null.
    if (m_model) {
        m_model->Clear();
        delete m_model;
        m_model = nullptr;
    }

    // One row per table name, then one per key (sorted: a set has no order).
    QList<QList<QByteArray>> rows;
    for (const QString& t : qAsConst(m_tableNames))
        rows.append({QByteArrayLiteral("table"), t.toUtf8()});
    QStringList keys = m_keys.values();
    std::sort(keys.begin(), keys.end());
    for (const QString& k : qAsConst(keys))
        rows.append({QByteArrayLiteral("key"), k.toUtf8()});

    static const char* const names[] = {"kind", "name"};
    QByteArray body;
    MDXCliParam* reply = nullptr;
    QByteArray data;
    CLiteModel* model = nullptr;
    // The steps short-circuit: if packing or sending fails, reply stays null and there is nothing
    // to free below.
    bool ok = packRows(names, 2, rows, &body) && (reply = exchange(this, "LiteModel", body)) != nullptr
              && okData(reply, &data);
    if (ok) {
        CMDArray tables;
        // The data is an array of arrays: each record holds a table name in field 0 and that
        // table's own packed array in field 1, unpacked separately in the loop.
        ok = tables.m_h && MDXArrayUnPackN(tables.m_h, data.constData(), size_t(data.size()), 1) == MDX_OK;
        const MDXFld* nameFld = ok ? MDRFldByNum(tables.m_h, 0) : nullptr;
        const MDXFld* dataFld = ok ? MDRFldByNum(tables.m_h, 1) : nullptr;
        ok = ok && nameFld && dataFld;
        if (ok) {
            model = new CLiteModel;
            const int n = recordCount(tables.m_h);
            for (int i = 0; ok && i < n; ++i) {
                const MDXRec* rec = MDARec(tables.m_h, 0, i);
                const QByteArray name = TavReplyFields::text(nameFld, rec);
                const QByteArray packed = TavReplyFields::text(dataFld, rec);
                // A repeated name gets the existing table back, so both records unpack into the
                // same array.
                CModelTable* table = model->AddTable(name.toStdString());
                ok = table && table->m_arr.m_h
                     && MDXArrayUnPackN(table->m_arr.m_h, packed.constData(), size_t(packed.size()), 1) == MDX_OK;
            }
        }
    }
    // Can be released now, since okData copied the text out of the block.
    if (reply && Ses())
        Ses()->PrmFree(reply);
    // The model is published only when every table was unpacked; one bad table discards them all.
    // m_model is set before m_state, so Success is not announced ahead of the model.
    if (ok) {
        m_model = model;
        m_state = Success;
    } else {
        delete model;
        m_state = Failure;
    }
    m_runTime = int(clock.elapsed());
}

// ---------------------------------------------------------------------------

CTavToolCalcExec::CTavToolCalcExec(CTavCliMod* owner, QObject* parent) : CTavToolObject(owner, parent)
{
    setObjectName(QStringLiteral("CalcExec"));
}

CTavToolCalcExec::~CTavToolCalcExec()
{
    // run() reads m_input and writes m_result, so both may be cleared only after it has ended.
    wait();
    CVarClear(&m_input, 1);
    CVarClear(&m_result, 1);
}

namespace {

// The wire text of one input value; false for a value that has none.
bool argText(const CVar& v, QByteArray* out)
{
    switch (v.type) {
    case CVAR_EMPTY:
        *out = QByteArray();
        return true;
    case CVAR_INT:
        *out = QByteArray::number(v.i);
        return true;
    // 17 significant digits let a double survive the trip through text unchanged; 0.1 is sent as
    // 0.10000000000000001.
    case CVAR_DOUBLE:
        *out = QByteArray::number(v.d, 'g', 17);
        return true;
    // A negative length must not reach QByteArray, which would then measure the string itself up
    // to a NUL.
    case CVAR_STR:
        *out = v.str.ptr ? QByteArray(v.str.ptr, v.str.len > 0 ? v.str.len : 0) : QByteArray();
        return true;
    default:
        return false;   // arrays and tables are not arguments
    }
}

} // namespace

void CTavToolCalcExec::run()
{
    QElapsedTimer clock;
    clock.start();
    m_state = Running;
    // Cleared up front, so a failed run leaves an empty result and not the previous one.
    CVarClear(&m_result, 1);

    QList<QList<QByteArray>> rows;
    // The first row is the calculation's name and the arguments follow in order: "f" with the
    // array (1, 2.5) gives the rows "f", "1", "2.5".
    rows.append({m_calcName});
    bool ok = true;
    // An empty input adds no argument row, whereas an empty element inside an array adds an empty
    // one, which keeps the later arguments in position. A value without a wire text stops the loop
    // and fails the run before anything is sent.
    if (m_input.type == CVAR_ARR) {
        for (int i = 0; ok && i < m_input.arr.count; ++i) {
            QByteArray t;
            ok = m_input.arr.ptr && argText(m_input.arr.ptr[i], &t);
            rows.append({t});
        }
    } else if (m_input.type != CVAR_EMPTY) {
        QByteArray t;
        ok = argText(m_input, &t);
        rows.append({t});
    }

    static const char* const names[] = {"arg"};
    QByteArray body;
    MDXCliParam* reply = nullptr;
    QByteArray data;
    ok = ok && packRows(names, 1, rows, &body) && (reply = exchange(this, "CalcExec", body)) != nullptr
         && okData(reply, &data);
    if (ok) {
        // A bare handle and not a CMDArray, because on success it passes to m_result. It is
        // destroyed here only if unpacking or that handover failed.
        MDAHandle h = nullptr;
        ok = MDACreate(&h, 0) == MDX_OK && h
             && MDXArrayUnPackN(h, data.constData(), size_t(data.size()), 1) == MDX_OK;
        if (ok)
            ok = CVarSetTable(&m_result, h) == MDX_OK;
        if (!ok && h)
            MDADestroy(h);
    }
    if (reply && Ses())
        Ses()->PrmFree(reply);
    m_state = ok ? Success : Failure;
    m_runTime = int(clock.elapsed());
}

// ---------------------------------------------------------------------------

CTavToolObjectHint::CTavToolObjectHint(CTavCliMod* owner, QObject* parent) : CTavToolObject(owner, parent)
{
    setObjectName(QStringLiteral("ObjectHint"));
}

CTavToolObjectHint::~CTavToolObjectHint()
{
    wait();
}

void CTavToolObjectHint::run()
{
    QElapsedTimer clock;
    clock.start();
    m_state = Running;
    m_answer.clear();
    MDXCliParam* reply = exchange(this, "ObjectHint", m_args.value(0));
    QByteArray data;
    // An empty answer counts as failure, so Success implies a non-empty m_answer.
    const bool ok = reply && okData(reply, &data) && !data.isEmpty();
    if (reply && Ses())
        Ses()->PrmFree(reply);
    if (ok)
        m_answer = data;
    m_state = ok ? Success : Failure;
    m_runTime = int(clock.elapsed());
}
