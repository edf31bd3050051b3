#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QTextCodec;

// The data root of the embedded server: turns request names into clean
// relative paths and reads and writes files strictly inside the root. Answers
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

    // Both walk rel from a descriptor of the root one component at a time
    // (openat, never following a link blindly): a link is resolved where it
    // lies and what it leads to is judged by the real path of what was
    // opened, so a directory swapped for a link to elsewhere between two
    // steps is refused, never crossed.
    // why (when given) receives, on a failure, what happened in a few words
    // for the log: no such file, not a regular file, above the size limit
    // (in MiB), outside the root, a read error.
    int read(const QString& rel, qint64 maxSize, QByteArray* data, QString* why = nullptr) const;
    // Atomic: readers see the old content or the new one, never a part. A
    // failure at any step (creating, writing, syncing, renaming) answers
    // TAV_STATUS_IO_ERROR and leaves the old file whole. Missing directories
    // are created; writing through a link inside writes its target.
    int write(const QString& rel, const QByteArray& data) const;

private:
    // Results of one step of a walk (TavServerStatus values, and these).
    static constexpr int kMissing = -1;    // nothing there (or not a directory where one is walked)
    static constexpr int kDangling = -2;   // a link whose target is missing

    // True when a real path (no links in it) is the root or lies below it.
    bool isInside(const QByteArray& real) const;
    QByteArray rootPrefix() const;   // the root with a trailing slash
    // An O_PATH descriptor of the directory the components name, below the
    // root; missing ones are created if create is set.
    int openDir(const QList<QByteArray>& parts, bool create, int* dirFd) const;
    // An O_PATH descriptor of name in dirFd: the entry itself, or for a
    // link what it leads to, provided that lies inside the root.
    int openEntry(int dirFd, const QByteArray& name, int* fd) const;
    // The real path of an open descriptor (from /proc/self/fd).
    static QByteArray realPath(int fd);

    QString m_root;
    QByteArray m_native;   // m_root in the file system's encoding
};
