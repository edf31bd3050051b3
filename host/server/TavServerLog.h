#pragma once

#include <QString>

#include <functional>

// Where the embedded server writes its log lines (level, source, text).
// May be called from the server's own thread.
using TavServerLog = std::function<void(int level, const QString& source, const QString& text)>;

enum { TAV_LOG_INFO = 0, TAV_LOG_WARNING = 1, TAV_LOG_ERROR = 2 };
