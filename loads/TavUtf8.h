#pragma once

#include <QString>

// Decodes a document's bytes as UTF-8, as the toolkit does: every byte
// that is no part of a valid sequence becomes U+FFFD. Answers whether all
// of it was valid UTF-8, so that the load can say once that the text on
// screen is not quite the file's.
bool tavDecodeUtf8(const char* data, int size, QString* text);

// The load's line for such a file (name as the load names it).
QString tavNotUtf8Line(const QString& name);
