#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Reading and writing the operator's local files without ever opening
// anything but a regular file: a named pipe would block the GUI thread
// until a writer (or reader) appears, a device such as /dev/zero never
// ends. Reasons are short texts for the log and the operator.

enum class TavReadStatus {
    Ok,
    Unavailable,   // missing or not permitted: cannot be opened at all
    Refused,       // not a regular file, or larger than allowed
    Failed         // a read error part-way
};

// Reads the whole regular file path, of at most maxBytes. The file is
// checked before opening, opened without blocking and checked again on
// the descriptor (the name may have been replaced in between), and read no
// further than maxBytes, should it grow meanwhile. text: carriage returns
// are dropped, as a file opened in text mode reads.
// within (when not empty): a directory the opened file must lie below
// (its real path, read from the descriptor, so a link swapped in between
// cannot take the read elsewhere); Refused otherwise.
TavReadStatus tavReadLocalFile(const QString& path, int64_t maxBytes, bool text, QByteArray* data, QString* reason,
                               const QString& within = QString());

// A size for log lines and reasons in MiB, one decimal (Russian decimal
// comma), rounded up so that a file just above a whole limit does not read
// as the limit: 33554433 bytes give "32,1", 67108864 give "64".
QString tavMebibytes(int64_t bytes);

// Whether path is a plain relative name: not absolute (nor a drive or a
// share name), no ".." component. The reason when it is not.
bool tavPlainRelativeName(const QString& path, QString* reason);

// Writes data as the whole content of path, which must be a regular file
// (or a link to one) or not exist yet. The content goes to a new file
// beside it that then replaces it, so a failure leaves the old file as it
// was and the target itself is never opened. The reason of a failure is
// the system's (e.g. "No space left on device").
bool tavWriteLocalFile(const QString& path, const QByteArray& data, QString* reason);

// Whether tavWriteLocalFile may write path: a regular file the process may
// write (a link to one), or a name not taken yet; the reason when not.
bool tavLocalFileWritable(const QString& path, QString* reason);
