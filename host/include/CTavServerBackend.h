#pragma once

// The server side of a session. A backend answers requests on the
// session's server thread (never the GUI thread) and may raise events
// from any thread through the sink the session gives it.

#include "TavHostExport.h"
#include "TavMdx.h"

#include <QByteArray>
#include <functional>

struct TavRequest {
    enum Kind { File, Put, Packet };
    Kind kind = Packet;
    QByteArray name;    // request name, or the file name of File/Put (codec-encoded)
    QByteArray dir;     // directory of File/Put (codec-encoded); empty otherwise
    QByteArray body;    // Packet body, or the bytes of a Put
};

struct TavReply {
    enum Outcome {
        Answer,         // prm is the reply (may be null: a reply without a block)
        NoAnswer,       // the reply never comes
        LinkDown,       // the link drops: every waiter of the session fails
    };
    Outcome outcome = Answer;
    MDXCliParam* prm = nullptr;  // handed to the waiter, released with PrmFree
    int delayMs = 0;             // the reply arrives this much later
};

class TAVCLIENT_EXPORT CTavServerBackend {
public:
    using EventSink = std::function<void(MDXCliParam* msg)>;

    virtual ~CTavServerBackend();

    // Called on the sending thread: false refuses the send.
    virtual bool accept(const TavRequest& req);
    // Called on the session's server thread, one request at a time.
    virtual TavReply handle(const TavRequest& req) = 0;
    // The session installs the sink before the first request; a backend
    // calls it (from any thread) to raise an event message, which it hands
    // over. Backends that raise nothing ignore it.
    virtual void setEventSink(EventSink sink);
};

// Reply blocks in the shape every caller reads: field 0 status (int32),
// field 1 unused (int32), field 2 data (text).
TAVCLIENT_EXPORT MDXCliParam* TavMakeReply(int32_t status, const QByteArray& data = QByteArray());
// Event message: layout 10, field 1 the event number, field 5 the text.
TAVCLIENT_EXPORT MDXCliParam* TavMakeEvent(int32_t event, const QByteArray& text);
