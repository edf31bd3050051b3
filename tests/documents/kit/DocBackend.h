#pragma once

#include "ScriptedBackend.h"

#include <QByteArray>
#include <QMap>

#include <functional>
#include <mutex>

// The scripted server with file replies of any shape: a file name can be
// given a reply block of its own (no record, no content field, bad packed
// text...), made fresh for every request.
class DocBackend : public ScriptedBackend {
public:
    using Factory = std::function<MDXCliParam*()>;

    void setFileReply(const QByteArray& name, Factory make);
    void clearFileReplies();

    TavReply handle(const TavRequest& req) override;

private:
    std::mutex m_customLock;
    QMap<QByteArray, Factory> m_custom;
};
