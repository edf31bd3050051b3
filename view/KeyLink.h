#pragma once

#include <QString>

#include <string>

// Keys of the data model are short names (tens of bytes). A key longer than
// this names nothing the server holds; the object actions treat it as a key
// the server does not know, without sending it anywhere, so that a document
// cannot make each right-click ship megabytes to the server several times.
constexpr int kMaxKeyBytes = 1024;

// True when the key, as UTF-8, is at most kMaxKeyBytes long. Costs nothing
// for a key that is far too long.
bool keyWithinBounds(const QString& key);
bool keyWithinBounds(const std::string& key);
