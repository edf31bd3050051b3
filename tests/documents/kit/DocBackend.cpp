/*
 * Answers a file request from the factory registered under its name and leaves other requests to
 * ScriptedBackend.
 */
#include "DocBackend.h"

void DocBackend::setFileReply(const QByteArray& name, Factory make)
{
    std::lock_guard<std::mutex> g(m_customLock);
    m_custom.insert(name, std::move(make));
}

void DocBackend::clearFileReplies()
{
    std::lock_guard<std::mutex> g(m_customLock);
    m_custom.clear();
}

TavReply DocBackend::handle(const TavRequest& req)
{
    Factory make;
    if (req.kind == TavRequest::File) {
        std::lock_guard<std::mutex> g(m_customLock);
        // Copied under the lock but called after it, so a factory may itself call setFileReply().
        make = m_custom.value(req.name);
    }
    if (!make)
        return ScriptedBackend::handle(req);
    TavReply reply;
    reply.prm = make();
    return reply;
}
