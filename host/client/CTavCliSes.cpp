/*
 * Turns a synchronous backend into a session with queued requests and replies that are fetched
 * later. send gives a request an id, a slot and a place in the queue; the server thread runs the
 * requests one by one and puts each reply in its slot; waitFor takes it out. WaitResult picks the
 * oldest open request of the calling thread, so a thread gets its replies in the order it sent.
 * One mutex guards the queue, slots and link state. Events go another way, through EventHub.
 */
#include "CTavCliSes.h"

#include "CTavServerBackend.h"
#include "TavReplyFields.h"

#include <QTextCodec>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// Event handler shared with the backend's sink: the sink may outlive the
// session (a backend keeps its copy), so it holds this, never the session.
struct EventHub {
    std::mutex lock;
    std::function<void(MDXCliParam*)> handler;

    // The handler runs under the lock, so replacing it waits for a call in progress. For the same
    // reason a handler must not set a handler itself: it would block on its own lock.
    void raise(MDXCliParam* msg)
    {
        if (!msg)
            return;
        std::lock_guard<std::mutex> g(lock);
        if (handler)
            handler(msg);   // the handler takes the message over
        else
            MDXPrmFree(msg);
    }
};

// One request on its way: who waits for it and, once there, its reply.
struct Slot {
    bool done = false;
    MDXCliParam* prm = nullptr;
};

struct Job {
    uint64_t id = 0;
    TavRequest req;
};

} // namespace

class CTavCliSesPrivate {
public:
    explicit CTavCliSesPrivate(CTavServerBackend* b) : backend(b), hub(std::make_shared<EventHub>()) {}

    uint64_t send(const TavRequest& req, bool ownQueue);
    // Waits for the reply of request id. ownQueue: the id is in the calling
    // thread's FIFO and leaves it. Negative timeout: no limit.
    bool waitFor(uint64_t id, bool ownQueue, std::thread::id tid, int timeoutMs, MDXCliParam** reply);
    void serve();
    void dropLinkLocked();
    void forget(uint64_t id, std::thread::id tid);
    void hold(MDXCliParam** reply, MDXCliParam* prm);

    CTavServerBackend* backend = nullptr;
    std::shared_ptr<EventHub> hub;

    mutable std::mutex lock;
    std::condition_variable work;      // server thread: queue, stop, link drop
    std::condition_variable replies;   // waiters
    std::deque<Job> queue;
    std::unordered_map<uint64_t, Slot> slots;
    // Request ids still to be waited for, oldest first, per sending thread. A reply can therefore
    // be fetched only by the thread that sent the request.
    std::map<std::thread::id, std::deque<uint64_t>> outstanding;
    // Replies handed to callers and not yet given back through PrmFree. A link drop leaves them
    // alone.
    std::unordered_set<MDXCliParam*> held;
    uint64_t nextId = 1;
    uint64_t epoch = 0;                // changes with every link drop
    bool linked = true;
    bool stopping = false;
    std::thread server;
};

// Returns the request's id, or 0 when it was refused; ids start at 1, so 0 is free for this.
uint64_t CTavCliSesPrivate::send(const TavRequest& req, bool ownQueue)
{
    {
        std::lock_guard<std::mutex> g(lock);
        if (!linked || stopping || !backend)
            return 0;
    }
    bool accepted = false;
    try {
        accepted = backend->accept(req);
    } catch (...) {
        accepted = false;
    }
    if (!accepted)
        return 0;
    std::lock_guard<std::mutex> g(lock);
    // The lock was open while the backend was asked, so the link may have dropped meanwhile. A
    // slot made now would miss the clean-up of that drop.
    if (!linked || stopping)
        return 0;
    const uint64_t id = nextId++;
    slots.emplace(id, Slot());
    if (ownQueue)
        outstanding[std::this_thread::get_id()].push_back(id);
    // Slot and job are added under one lock, so the server thread cannot finish a job before its
    // slot exists.
    queue.push_back(Job{id, req});
    work.notify_all();
    return id;
}

// Call with the lock held. Removes the slot with any reply in it, and the id from the FIFO of tid;
// a default thread id matches no thread, so requests outside the FIFO pass that.
void CTavCliSesPrivate::forget(uint64_t id, std::thread::id tid)
{
    auto it = slots.find(id);
    if (it != slots.end()) {
        MDXPrmFree(it->second.prm);
        slots.erase(it);
    }
    auto q = outstanding.find(tid);
    if (q != outstanding.end()) {
        for (auto i = q->second.begin(); i != q->second.end(); ++i) {
            if (*i == id) {
                q->second.erase(i);
                break;
            }
        }
        if (q->second.empty())
            outstanding.erase(q);
    }
}

bool CTavCliSesPrivate::waitFor(uint64_t id, bool ownQueue, std::thread::id tid, int timeoutMs, MDXCliParam** reply)
{
    std::unique_lock<std::mutex> g(lock);
    auto ready = [&] {
        auto it = slots.find(id);
        return it == slots.end() || it->second.done;
    };
    bool arrived = true;
    if (timeoutMs < 0)
        replies.wait(g, ready);
    else
        arrived = replies.wait_for(g, std::chrono::milliseconds(timeoutMs), ready);
    auto it = slots.find(id);
    if (!arrived || it == slots.end()) {
        // Time-out gives the request up (a late reply is dropped); a missing
        // slot means the link went down.
        forget(id, ownQueue ? tid : std::thread::id());
        return false;
    }
    MDXCliParam* prm = it->second.prm;
    // Cleared first, because forget frees whatever reply the slot still holds.
    it->second.prm = nullptr;
    forget(id, ownQueue ? tid : std::thread::id());
    if (reply) {
        *reply = prm;
        if (prm)
            held.insert(prm);
    } else {
        MDXPrmFree(prm);
    }
    return true;
}

// Call with the lock held. Waiters wake, find their slot missing and return false; requests of all
// threads are lost, not just the current one.
void CTavCliSesPrivate::dropLinkLocked()
{
    linked = false;
    ++epoch;
    for (auto& s : slots)
        MDXPrmFree(s.second.prm);
    slots.clear();
    outstanding.clear();
    queue.clear();
    replies.notify_all();
    work.notify_all();
}

void CTavCliSesPrivate::serve()
{
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
        work.wait(g, [&] { return stopping || !queue.empty(); });
        if (stopping)
            return;
        Job job = std::move(queue.front());
        queue.pop_front();
        // Remembered because the link can drop, and even come back, while the lock is open. linked
        // alone would not show that, but the epoch differs.
        const uint64_t jobEpoch = epoch;
        g.unlock();

        TavReply r;
        bool failed = false;
        try {
            r = backend->handle(job.req);
        } catch (...) {
            failed = true;   // a backend that throws has lost its link
        }

        g.lock();
        if (!failed && r.delayMs > 0) {
            // The lock is free during the delay, so new requests can queue, but they wait behind
            // this one. A newly queued job wakes the wait without ending it; only a stop or a link
            // drop does.
            work.wait_for(g, std::chrono::milliseconds(r.delayMs),
                          [&] { return stopping || epoch != jobEpoch; });
        }
        if (stopping || epoch != jobEpoch) {
            MDXPrmFree(r.prm);
            if (stopping)
                return;
            continue;
        }
        if (failed || r.outcome == TavReply::LinkDown) {
            MDXPrmFree(r.prm);
            dropLinkLocked();
            continue;
        }
        if (r.outcome == TavReply::NoAnswer) {
            MDXPrmFree(r.prm);
            // The slot stays unfinished, so its waiter leaves only by its time-out or when the
            // slot is removed. A wait without limit then lasts until the link drops.
            continue;
        }
        auto it = slots.find(job.id);
        if (it == slots.end()) {
            MDXPrmFree(r.prm);   // the waiter gave up
            continue;
        }
        it->second.prm = r.prm;
        it->second.done = true;
        replies.notify_all();
    }
}

CTavCliSes::CTavCliSes(CTavServerBackend* backend, const char* codecName)
    : d(new CTavCliSesPrivate(backend))
{
    // A null, empty or unknown codec name ends in Windows-1251.
    m_codec = QTextCodec::codecForName(codecName && *codecName ? codecName : "Windows-1251");
    if (!m_codec)
        m_codec = QTextCodec::codecForName("Windows-1251");
    if (backend) {
        // A weak pointer, so a sink kept by the backend does not keep the hub alive; messages that
        // come after it is gone are freed.
        std::weak_ptr<EventHub> hub = d->hub;
        backend->setEventSink([hub](MDXCliParam* msg) {
            if (auto h = hub.lock())
                h->raise(msg);
            else
                MDXPrmFree(msg);
        });
    }
    d->server = std::thread([this] { d->serve(); });
}

// Events are cut off first, then waiters and the server thread are woken. The join lasts until a
// backend call in progress returns.
CTavCliSes::~CTavCliSes()
{
    if (d->backend)
        d->backend->setEventSink(CTavServerBackend::EventSink());
    {
        std::lock_guard<std::mutex> g(d->hub->lock);
        d->hub->handler = nullptr;
    }
    {
        std::lock_guard<std::mutex> g(d->lock);
        d->stopping = true;
        d->linked = false;
        for (auto& s : d->slots)
            MDXPrmFree(s.second.prm);
        d->slots.clear();
        d->outstanding.clear();
        d->queue.clear();
        d->replies.notify_all();
        d->work.notify_all();
    }
    if (d->server.joinable())
        d->server.join();
}

// True means only that the request was queued. The reply argument is unused: the reply comes from
// WaitResult, called on the same thread.
bool CTavCliSes::FileGet(const char* dir, const char* name, MDXCliParam**, bool)
{
    if (!name)
        return false;
    TavRequest req;
    req.kind = TavRequest::File;
    req.name = QByteArray(name);
    req.dir = QByteArray(dir ? dir : "");
    return d->send(req, true) != 0;
}

bool CTavCliSes::PacketExec(const char* name, const void* body, int len, MDXCliParam**, bool)
{
    if (!name || len < 0 || (len > 0 && !body))
        return false;
    TavRequest req;
    req.kind = TavRequest::Packet;
    req.name = QByteArray(name);
    if (len > 0)
        req.body = QByteArray(static_cast<const char*>(body), len);
    return d->send(req, true) != 0;
}

bool CTavCliSes::FilePut(const char* dir, const char* name, unsigned char* data, int len, double, MDXCliParam** reply,
                         bool)
{
    if (reply)
        *reply = nullptr;
    if (!name || len < 0 || (len > 0 && !data))
        return false;
    TavRequest req;
    req.kind = TavRequest::Put;
    req.name = QByteArray(name);
    req.dir = QByteArray(dir ? dir : "");
    if (len > 0)
        req.body = QByteArray(reinterpret_cast<const char*>(data), len);
    // The upload's own request stays out of the thread's FIFO, so that it
    // cannot take the reply of an earlier request of the caller.
    const uint64_t id = d->send(req, false);
    if (!id)
        return false;
    MDXCliParam* prm = nullptr;
    if (!d->waitFor(id, false, std::this_thread::get_id(), -1, &prm))
        return false;
    int32_t status = -1;
    // A reply without a readable status counts as not stored. The caller may thus get false
    // together with a reply, which still has to go to PrmFree.
    const bool stored = TavReplyFields::status(prm, &status) && status == 0;
    if (reply) {
        *reply = prm;   // already counted as held by waitFor
    } else {
        PrmFree(prm);
    }
    return stored;
}

// Returns false at once when this thread has nothing open. After requests 1 and 2, the first call
// waits for 1; if that times out, 1 is given up and the next call waits for 2.
bool CTavCliSes::WaitResult(MDXCliParam** reply, int timeoutMs)
{
    if (reply)
        *reply = nullptr;
    const std::thread::id tid = std::this_thread::get_id();
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> g(d->lock);
        auto q = d->outstanding.find(tid);
        if (q == d->outstanding.end() || q->second.empty())
            return false;
        id = q->second.front();
    }
    return d->waitFor(id, true, tid, timeoutMs, reply);
}

void CTavCliSes::PrmFree(MDXCliParam* prm)
{
    if (!prm)
        return;
    {
        std::lock_guard<std::mutex> g(d->lock);
        d->held.erase(prm);
    }
    MDXPrmFree(prm);
}

bool CTavCliSes::isLinked() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->linked;
}

void CTavCliSes::dropLink()
{
    std::lock_guard<std::mutex> g(d->lock);
    if (!d->stopping)
        d->dropLinkLocked();
}

// Only lets new requests in again; those lost with the drop are not sent anew.
void CTavCliSes::reconnect()
{
    std::lock_guard<std::mutex> g(d->lock);
    if (!d->stopping)
        d->linked = true;
}

void CTavCliSes::setEventHandler(std::function<void(MDXCliParam*)> handler)
{
    std::lock_guard<std::mutex> g(d->hub->lock);
    d->hub->handler = std::move(handler);
}

int CTavCliSes::heldReplies() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return int(d->held.size());
}
