#include "CTavServerRoot.h"

#include "TavServerStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextCodec>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A short write that cannot go on is a full disk (or a size limit).
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// Writes data into a new file beside name in dirFd ("name.XXXXXX", as
// QSaveFile names it), syncs and closes it, then renames it over name.
// Every step is checked: until the rename the old file is untouched, and a
// failure removes the new one. mode: the permissions of the file replaced,
// -1 for a new name.
int replaceAtomically(int dirFd, const QByteArray& name, const QByteArray& data, int mode)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        temp = name + '.';
        for (int i = 0; i < 6; ++i)
            temp += kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))];
        fd = ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                      0666);
        if (fd < 0 && errno != EEXIST)
            return TAV_STATUS_IO_ERROR;
    }
    if (fd < 0)
        return TAV_STATUS_IO_ERROR;
    // As QSaveFile: the replacement keeps the permissions of the old file
    // (a failure to copy them is no failure to write).
    if (mode >= 0)
        ::fchmod(fd, mode_t(mode));
    bool ok = writeAll(fd, data);
    // A file system that cannot sync this file (EINVAL) still wrote it.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::renameat(dirFd, temp.constData(), dirFd, name.constData()) != 0)
        ok = false;
    if (!ok) {
        ::unlinkat(dirFd, temp.constData(), 0);
        return TAV_STATUS_IO_ERROR;
    }
    return TAV_STATUS_OK;
}

} // namespace

CTavServerRoot::CTavServerRoot(const QString& root)
{
    const QFileInfo fi(root);
    if (fi.isDir())
        m_root = fi.canonicalFilePath();
}

int CTavServerRoot::decodeName(const QByteArray& bytes, QTextCodec* codec, QString* out)
{
    out->clear();
    if (bytes.contains('\0') || !codec)
        return TAV_STATUS_BAD_REQUEST;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0 || text.contains(QChar(0xFFFD)))
        return TAV_STATUS_BAD_REQUEST;
    *out = text;
    return TAV_STATUS_OK;
}

int CTavServerRoot::relativePath(const QString& dir, const QString& name, QString* rel)
{
    rel->clear();
    if (name.isEmpty())
        return TAV_STATUS_BAD_REQUEST;
    if (name.startsWith(QLatin1Char('/')))
        return TAV_STATUS_REFUSED;
    QString d = dir;
    // "/" names the root: the viewer sends it for a document stored without
    // a directory ("/report.html").
    if (d == QLatin1String("/") || d == QLatin1String("."))
        d.clear();
    if (d.startsWith(QLatin1Char('/')))
        return TAV_STATUS_REFUSED;

    QStringList parts;
    const QString joined = d.isEmpty() ? name : d + QLatin1Char('/') + name;
    for (const QString& part : joined.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return TAV_STATUS_REFUSED;
        parts.append(part);
    }
    if (parts.isEmpty())
        return TAV_STATUS_BAD_REQUEST;
    *rel = parts.join(QLatin1Char('/'));
    return TAV_STATUS_OK;
}

bool CTavServerRoot::contains(const QString& canonical) const
{
    if (m_root.isEmpty() || canonical.isEmpty())
        return false;
    if (canonical == m_root)
        return true;
    const QString prefix = m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/');
    return canonical.startsWith(prefix);
}

QString CTavServerRoot::relativeOf(const QString& abs) const
{
    return QDir(m_root).relativeFilePath(abs);
}

int CTavServerRoot::resolveForRead(const QString& rel, QString* abs) const
{
    abs->clear();
    if (m_root.isEmpty())
        return TAV_STATUS_NOT_FOUND;
    const QFileInfo fi(m_root + QLatin1Char('/') + rel);
    if (!fi.exists()) {
        // A link whose target is missing (or outside and unreadable) is no file.
        return TAV_STATUS_NOT_FOUND;
    }
    const QString canonical = fi.canonicalFilePath();
    if (!contains(canonical))
        return TAV_STATUS_REFUSED;
    if (!QFileInfo(canonical).isFile())
        return TAV_STATUS_NOT_FOUND;
    *abs = canonical;
    return TAV_STATUS_OK;
}

int CTavServerRoot::resolveForWrite(const QString& rel, QString* abs) const
{
    abs->clear();
    if (m_root.isEmpty())
        return TAV_STATUS_IO_ERROR;
    const QString target = m_root + QLatin1Char('/') + rel;
    const QFileInfo fi(target);
    if (fi.isSymLink() || fi.exists()) {
        // Writing through a link writes its target: that must be inside too.
        const QString canonical = fi.canonicalFilePath();
        if (canonical.isEmpty() || !contains(canonical))
            return TAV_STATUS_REFUSED;
        if (!QFileInfo(canonical).isFile())
            return TAV_STATUS_IO_ERROR;
        *abs = canonical;
        return TAV_STATUS_OK;
    }

    // A new file: the nearest existing ancestor decides; the missing
    // directories below it are plain names (no "..", checked above).
    QString ancestor = fi.absolutePath();
    while (!QFileInfo::exists(ancestor) && !QFileInfo(ancestor).isSymLink()) {
        const QString up = QFileInfo(ancestor).absolutePath();
        if (up == ancestor)
            return TAV_STATUS_IO_ERROR;
        ancestor = up;
    }
    const QString canonicalAncestor = QFileInfo(ancestor).canonicalFilePath();
    if (!contains(canonicalAncestor))
        return TAV_STATUS_REFUSED;
    if (!QDir().mkpath(fi.absolutePath()))
        return TAV_STATUS_IO_ERROR;
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (!contains(dir))
        return TAV_STATUS_REFUSED;
    *abs = dir + QLatin1Char('/') + fi.fileName();
    return TAV_STATUS_OK;
}

int CTavServerRoot::read(const QString& rel, qint64 maxSize, QByteArray* data) const
{
    data->clear();
    QString abs;
    const int st = resolveForRead(rel, &abs);
    if (st != TAV_STATUS_OK)
        return st;
    // The name was checked, but what it names may change before the open
    // (a file swapped for a pipe would block this thread for good): open
    // without blocking and without following a link put in its place, then
    // judge what was opened.
    const QByteArray native = QFile::encodeName(abs);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? TAV_STATUS_NOT_FOUND : TAV_STATUS_IO_ERROR;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return TAV_STATUS_NOT_FOUND;
    }
    if (info.st_size > maxSize) {
        ::close(fd);
        return TAV_STATUS_IO_ERROR;
    }
    // Read one byte past the limit: a file that grows meanwhile is caught too.
    QByteArray bytes;
    bytes.resize(int(qMin<qint64>(maxSize + 1, qMax<qint64>(info.st_size + 1, 4096))));
    qint64 done = 0;
    bool ok = true;
    for (;;) {
        if (done == bytes.size()) {
            if (done > maxSize)
                break;
            bytes.resize(int(qMin<qint64>(maxSize + 1, qint64(bytes.size()) * 2)));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (!ok || done > maxSize)
        return TAV_STATUS_IO_ERROR;
    bytes.truncate(int(done));
    *data = bytes;
    return TAV_STATUS_OK;
}

int CTavServerRoot::write(const QString& rel, const QByteArray& data) const
{
    QString abs;
    const int st = resolveForWrite(rel, &abs);
    if (st != TAV_STATUS_OK)
        return st;
    const QFileInfo fi(abs);
    const int dir = ::open(QFile::encodeName(fi.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return TAV_STATUS_IO_ERROR;
    const QByteArray name = QFile::encodeName(fi.fileName());
    int mode = -1;
    struct stat info;
    if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // As QSaveFile: a file this process may not write stays as it is.
        if (!S_ISREG(info.st_mode) || ::faccessat(dir, name.constData(), W_OK, 0) != 0) {
            ::close(dir);
            return TAV_STATUS_IO_ERROR;
        }
        mode = int(info.st_mode & 0777);
    }
    const int result = replaceAtomically(dir, name, data, mode);
    ::close(dir);
    return result;
}
