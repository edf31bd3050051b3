#pragma once

#include "TavHostExport.h"
#include "TavMdx.h"

#include <functional>
#include <memory>

class QTextCodec;
class CTavServerBackend;
class CTavCliSesPrivate;

// A session with the server. Requests go to the backend, which answers on
// the session's own server thread. Safe to use from several threads: each
// reply reaches the thread that sent its request, in the order sent.
class TAVCLIENT_EXPORT CTavCliSes {
public:
    // The backend is not owned. codecName is the session's text codec.
    explicit CTavCliSes(CTavServerBackend* backend, const char* codecName = "Windows-1251");
    ~CTavCliSes();
    CTavCliSes(const CTavCliSes&) = delete;
    CTavCliSes& operator=(const CTavCliSes&) = delete;

    QTextCodec* m_codec = nullptr;     // the session's text codec
    QTextCodec* codec() const { return m_codec; }

    // True when the request went out; the reply is fetched with WaitResult.
    // The reply argument is not written (replies arrive through WaitResult).
    bool FileGet(const char* dir, const char* name, MDXCliParam** reply, bool flag);
    bool PacketExec(const char* name, const void* body, int len, MDXCliParam** reply = nullptr, bool flag = false);
    // Upload: sends and waits for the server's answer; true when it was stored.
    // With a non-null reply the answer block is handed over, else released.
    bool FilePut(const char* dir, const char* name, unsigned char* data, int len,
                 double timeStamp, MDXCliParam** reply, bool flag);

    // Blocks for the reply of the calling thread's oldest outstanding
    // request: -1 waits without limit, a positive value is a limit in ms.
    // False on time-out, a dropped link, or nothing outstanding.
    bool WaitResult(MDXCliParam** reply, int timeoutMs);
    void PrmFree(MDXCliParam* prm);

    // Link state: a dropped link fails every waiter until reconnect().
    bool isLinked() const;
    void dropLink();
    void reconnect();

    // Event messages raised by the backend arrive here on the server's
    // thread; the application installs the handler.
    void setEventHandler(std::function<void(MDXCliParam*)> handler);

    // Reply blocks handed out by WaitResult/FilePut and not yet given back
    // through PrmFree (diagnostics for tests of release paths).
    int heldReplies() const;

private:
    std::unique_ptr<CTavCliSesPrivate> d;
};
