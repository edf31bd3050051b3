#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// The data root of the embedded server: turns request names into paths
// strictly inside the root and reads and writes files there. Answers
// TavServerStatus values. Safe to use from several threads (no state is
// changed after construction).
class CTavServerRoot {
public:
    explicit CTavServerRoot(const QString& root);

    bool isValid() const { return !m_root.isEmpty(); }
    // The root as a canonical absolute path; empty when it is no directory.
    QString path() const { return m_root; }

    // Decodes a name received in a request. Refuses bytes that contain NUL
    // or that the codec cannot decode.
    static int decodeName(const QByteArray& bytes, QTextCodec* codec, QString* out);
    // Joins a request's directory and file name into a clean path relative
    // to the root. The directory "", "." or "/" is the root itself; any
    // other absolute directory, an absolute file name and every ".."
    // component are refused.
    static int relativePath(const QString& dir, const QString& name, QString* rel);

    // The canonical path of an existing regular file inside the root.
    int resolveForRead(const QString& rel, QString* abs) const;
    // The path to write for rel, its directory created when missing; the
    // existing file (or the link it is) and the directory must lie inside.
    int resolveForWrite(const QString& rel, QString* abs) const;

    int read(const QString& rel, qint64 maxSize, QByteArray* data) const;
    // Atomic: readers see the old content or the new one, never a part. A
    // failure at any step (creating, writing, syncing, renaming) answers
    // TAV_STATUS_IO_ERROR and leaves the old file whole.
    int write(const QString& rel, const QByteArray& data) const;

    // True when a canonical absolute path is the root or lies below it.
    bool contains(const QString& canonical) const;
    // The path of an absolute file below the root, relative to it.
    QString relativeOf(const QString& abs) const;

private:
    QString m_root;
};
