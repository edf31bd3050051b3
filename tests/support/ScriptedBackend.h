#pragma once

#include <CTavServerBackend.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>

#include <functional>
#include <mutex>

// A server backend for tests: canned replies per request name (and per
// file), a record of every request that went out, and faults on demand.
// Thread-safe: scripted from the test thread while the session's server
// thread answers.
//
// Defaults: an unscripted packet request answers status 1; an unknown file
// status 2; an upload status 0, and the uploaded bytes become the file's
// content for later file requests.
class ScriptedBackend : public CTavServerBackend {
public:
    enum Fault {
        NoFault,
        Refuse,       // accept() answers false: the send fails
        NoAnswer,     // the reply never comes
        DropLink,     // the link drops while the client waits (after delayMs)
        Delay,        // the scripted reply, delayMs later
        NullBlock,    // a reply without a block
    };

    struct Request {
        TavRequest::Kind kind = TavRequest::Packet;
        QByteArray name;
        QByteArray dir;
        QByteArray body;
    };

    using Handler = std::function<TavReply(const TavRequest&)>;
    using BlockFactory = std::function<MDXCliParam*()>;

    ScriptedBackend();
    ~ScriptedBackend() override;

    // Packet request name -> reply (status, data text).
    void setReply(const QByteArray& name, int status, const QByteArray& data = QByteArray());
    // Packet request name -> a block made fresh for every request.
    void setRawReply(const QByteArray& name, BlockFactory make);
    // Packet request name -> computed reply (runs on the server thread).
    void setHandler(const QByteArray& name, Handler handler);
    // File (dir, name) -> content, served in the file reply shape.
    void setFile(const QByteArray& dir, const QByteArray& name, const QByteArray& content);
    // File (dir, name) -> a reply with this status and no data.
    void setFileStatus(const QByteArray& dir, const QByteArray& name, int status);
    // Status answered to uploads (default 0).
    void setPutStatus(int status);
    QByteArray fileContent(const QByteArray& dir, const QByteArray& name) const;

    // Faults by request name (the file name for file requests and uploads).
    void setFault(const QByteArray& name, Fault fault, int delayMs = 0);
    void clearFaults();

    // Record of the requests that went out (refused ones are not in it).
    QList<Request> requests() const;
    QList<Request> requests(const QByteArray& name) const;
    int requestCount(const QByteArray& name = QByteArray()) const;
    int refusedCount() const;
    int handledCount() const;        // requests the server thread has taken up
    void clearRequests();

    // Raises an event through the session's sink (any thread). False when
    // no session listens; the message is then freed here.
    bool raiseEvent(int event, const QByteArray& text);
    bool raise(MDXCliParam* msg);

    bool accept(const TavRequest& req) override;
    TavReply handle(const TavRequest& req) override;
    void setEventSink(EventSink sink) override;

private:
    struct Canned {
        enum Kind { Status, Raw, Computed } kind = Status;
        int status = 1;
        QByteArray data;
        BlockFactory make;
        Handler handler;
    };
    struct FaultSpec {
        Fault fault = NoFault;
        int delayMs = 0;
    };
    using FileKey = QPair<QByteArray, QByteArray>;

    TavReply answer(const TavRequest& req);

    mutable std::mutex m_lock;
    QHash<QByteArray, Canned> m_replies;
    QMap<FileKey, QByteArray> m_files;
    QMap<FileKey, int> m_fileStatus;
    int m_putStatus = 0;
    QHash<QByteArray, FaultSpec> m_faults;
    QList<Request> m_requests;
    int m_refused = 0;
    int m_handled = 0;
    EventSink m_sink;
};
