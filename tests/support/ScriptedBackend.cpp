/*
 * Keeps scripted replies, files, faults and the request record under one mutex, so a test can
 * change them while another thread is being served. A request passes accept(), which records or
 * refuses it, and then handle(), which applies a fault set for its name or builds the reply in
 * answer(). Handlers, block factories and the event sink are copied under the lock and called
 * after its release, so they may call back into this object.
 */
#include "ScriptedBackend.h"

#include "TavTestTable.h"

ScriptedBackend::ScriptedBackend() = default;

ScriptedBackend::~ScriptedBackend() = default;

void ScriptedBackend::setReply(const QByteArray& name, int status, const QByteArray& data)
{
    std::lock_guard<std::mutex> g(m_lock);
    Canned c;
    c.kind = Canned::Status;
    c.status = status;
    c.data = data;
    // A name has one reply: a later setReply(), setRawReply() or setHandler() replaces it,
    // whatever its kind.
    m_replies.insert(name, c);
}

void ScriptedBackend::setRawReply(const QByteArray& name, BlockFactory make)
{
    std::lock_guard<std::mutex> g(m_lock);
    Canned c;
    c.kind = Canned::Raw;
    c.make = std::move(make);
    m_replies.insert(name, c);
}

void ScriptedBackend::setHandler(const QByteArray& name, Handler handler)
{
    std::lock_guard<std::mutex> g(m_lock);
    Canned c;
    c.kind = Canned::Computed;
    c.handler = std::move(handler);
    m_replies.insert(name, c);
}

void ScriptedBackend::setFile(const QByteArray& dir, const QByteArray& name, const QByteArray& content)
{
    std::lock_guard<std::mutex> g(m_lock);
    // answer() looks at the status before the content, so a status left from earlier would hide
    // the new file.
    m_fileStatus.remove(qMakePair(dir, name));
    m_files.insert(qMakePair(dir, name), content);
}

void ScriptedBackend::setFileStatus(const QByteArray& dir, const QByteArray& name, int status)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Stored content stays, and fileContent() still returns it; a later setFile() brings it back
    // into the replies.
    m_fileStatus.insert(qMakePair(dir, name), status);
}

void ScriptedBackend::setPutStatus(int status)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_putStatus = status;
}

QByteArray ScriptedBackend::fileContent(const QByteArray& dir, const QByteArray& name) const
{
    std::lock_guard<std::mutex> g(m_lock);
    // An unknown file gives an empty array, the same as a file stored empty.
    return m_files.value(qMakePair(dir, name));
}

void ScriptedBackend::setFault(const QByteArray& name, Fault fault, int delayMs)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (fault == NoFault)
        m_faults.remove(name);
    else
        m_faults.insert(name, FaultSpec{fault, delayMs});
}

void ScriptedBackend::clearFaults()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_faults.clear();
}

QList<ScriptedBackend::Request> ScriptedBackend::requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

QList<ScriptedBackend::Request> ScriptedBackend::requests(const QByteArray& name) const
{
    std::lock_guard<std::mutex> g(m_lock);
    QList<Request> out;
    for (const Request& r : m_requests) {
        if (r.name == name)
            out.append(r);
    }
    return out;
}

int ScriptedBackend::requestCount(const QByteArray& name) const
{
    // Null, the default argument, counts all requests; an empty but non-null name counts only
    // requests whose name is empty.
    if (name.isNull()) {
        // Locked only in this branch: requests() below takes the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> g(m_lock);
        return m_requests.size();
    }
    return requests(name).size();
}

int ScriptedBackend::refusedCount() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_refused;
}

int ScriptedBackend::handledCount() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_handled;
}

void ScriptedBackend::clearRequests()
{
    // Only the record and both counters are reset; replies, files, faults and the sink stay.
    std::lock_guard<std::mutex> g(m_lock);
    m_requests.clear();
    m_refused = 0;
    m_handled = 0;
}

bool ScriptedBackend::raiseEvent(int event, const QByteArray& text)
{
    return raise(TavMakeEvent(event, text));
}

// Takes msg over: it is freed here or handed to the sink, so the caller must not use it
// afterwards.
bool ScriptedBackend::raise(MDXCliParam* msg)
{
    EventSink sink;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The sink is called from this copy, so setEventSink() does not wait for a call already
        // under way.
        sink = m_sink;
    }
    if (!sink) {
        MDXPrmFree(msg);
        return false;
    }
    sink(msg);
    return true;
}

void ScriptedBackend::setEventSink(EventSink sink)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_sink = std::move(sink);
}

bool ScriptedBackend::accept(const TavRequest& req)
{
    std::lock_guard<std::mutex> g(m_lock);
    // A name without a fault yields a default FaultSpec, which is NoFault. Refusal comes before
    // recording, which keeps refused requests out of the record.
    if (m_faults.value(req.name).fault == Refuse) {
        ++m_refused;
        return false;
    }
    m_requests.append(Request{req.kind, req.name, req.dir, req.body});
    return true;
}

TavReply ScriptedBackend::answer(const TavRequest& req)
{
    TavReply r;
    if (req.kind == TavRequest::File) {
        const FileKey k = qMakePair(req.dir, req.name);
        std::lock_guard<std::mutex> g(m_lock);
        if (m_fileStatus.contains(k))
            r.prm = TavMakeReply(m_fileStatus.value(k));
        else if (m_files.contains(k))
            r.prm = TavMakeReply(0, TavTestData::fileArray(req.dir, req.name, m_files.value(k)));
        else
            r.prm = TavMakeReply(2);
        return r;
    }
    if (req.kind == TavRequest::Put) {
        std::lock_guard<std::mutex> g(m_lock);
        // An upload is stored only when it is answered with 0; with another status the earlier
        // content and file status stay.
        if (m_putStatus == 0) {
            const FileKey k = qMakePair(req.dir, req.name);
            m_fileStatus.remove(k);
            m_files.insert(k, req.body);
        }
        r.prm = TavMakeReply(m_putStatus);
        return r;
    }
    Canned c;
    bool known = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        known = m_replies.contains(req.name);
        if (known)
            c = m_replies.value(req.name);
    }
    if (!known) {
        r.prm = TavMakeReply(1);
        return r;
    }
    switch (c.kind) {
    case Canned::Status:
        r.prm = TavMakeReply(c.status, c.data);
        break;
    case Canned::Raw:
        r.prm = c.make ? c.make() : nullptr;
        break;
    case Canned::Computed:
        // The handler's reply is passed on whole, including its own outcome and delay.
        return c.handler ? c.handler(req) : r;
    }
    return r;
}

TavReply ScriptedBackend::handle(const TavRequest& req)
{
    FaultSpec fault;
    {
        std::lock_guard<std::mutex> g(m_lock);
        ++m_handled;
        fault = m_faults.value(req.name);
    }
    TavReply r;
    switch (fault.fault) {
    case NoAnswer:
        r.outcome = TavReply::NoAnswer;
        return r;
    // answer() is not called for this fault, so a handler does not run and an upload is not
    // stored.
    case DropLink:
        r.outcome = TavReply::LinkDown;
        r.delayMs = fault.delayMs;
        return r;
    case NullBlock:
        r.delayMs = fault.delayMs;
        return r;
    case Delay:
        // The reply is computed at once and only its delivery is delayed: an upload is stored
        // before the delay passes. The fault's delay replaces one set by a handler.
        r = answer(req);
        r.delayMs = fault.delayMs;
        return r;
    default:
        return answer(req);
    }
}
