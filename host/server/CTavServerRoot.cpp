#include "CTavServerRoot.h"

#include "TavServerStatus.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextCodec>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// An entry that cannot be opened for one of these reasons is not there for
// the client (as the name of a file that does not exist).
bool isAbsent(int err)
{
    return err == ENOENT || err == ENOTDIR || err == EACCES || err == ENAMETOOLONG || err == ELOOP;
}

// The components of a clean relative path (relativePath's result), in the
// file system's encoding.
QList<QByteArray> components(const QString& rel)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : QFile::encodeName(rel).split('/')) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts;
}

// A size for the log in MiB, one decimal, rounded up: a file one byte
// above a whole limit does not read as the limit itself.
QString mebibytes(qint64 bytes)
{
    const qint64 tenths = (bytes * 10 + 1024 * 1024 - 1) / (1024 * 1024);
    if (tenths % 10 == 0)
        return QString::number(tenths / 10);
    return QStringLiteral("%1,%2").arg(tenths / 10).arg(tenths % 10);
}

QString kindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("это каталог, а не обычный файл");
    if (S_ISFIFO(mode))
        return QStringLiteral("это именованный канал, а не обычный файл");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("это устройство, а не обычный файл");
    if (S_ISSOCK(mode))
        return QStringLiteral("это сокет, а не обычный файл");
    return QStringLiteral("это не обычный файл");
}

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
    m_native = QFile::encodeName(m_root);
}

int CTavServerRoot::decodeName(const QByteArray& bytes, QTextCodec* codec, QString* out)
{
    out->clear();
    if (bytes.contains('\0') || !codec)
        return TAV_STATUS_BAD_REQUEST;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // An explicit state makes the codec count bad input: a UTF-8 name cut after the lead byte 0xD0
    // shows up in remainingChars. A name that really contains U+FFFD is rejected as well.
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
    // Joining before splitting puts both inputs under the same checks: "a//b/" and "./c.html" give
    // "a/b/c.html". A ".." is refused rather than collapsed, even in "a/../b".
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

bool CTavServerRoot::isInside(const QByteArray& real) const
{
    if (m_native.isEmpty() || real.isEmpty())
        return false;
    if (real == m_native)
        return true;
    return real.startsWith(rootPrefix());
}

QByteArray CTavServerRoot::rootPrefix() const
{
    return m_native.endsWith('/') ? m_native : m_native + '/';
}

QByteArray CTavServerRoot::realPath(int fd)
{
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    QByteArray buf(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(link, buf.data(), size_t(buf.size()));
    if (n <= 0 || n >= buf.size())
        return QByteArray();
    buf.truncate(int(n));
    return buf;
}

int CTavServerRoot::openEntry(int dirFd, const QByteArray& name, int* fd) const
{
    *fd = -1;
    // O_PATH: nothing is opened for reading yet, so a pipe or a device put
    // here costs nothing; O_NOFOLLOW: a link is opened as itself.
    const int entry = ::openat(dirFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0)
        return isAbsent(errno) ? kMissing : TAV_STATUS_IO_ERROR;
    struct stat info;
    if (::fstat(entry, &info) != 0) {
        ::close(entry);
        return TAV_STATUS_IO_ERROR;
    }
    if (!S_ISLNK(info.st_mode)) {
        *fd = entry;
        return TAV_STATUS_OK;
    }
    // A link: its text, read from the link opened above, is opened from the
    // directory it lies in, as the system would; what that gave is judged
    // by its real path, so a link that leads out (directly or through other
    // links) is refused whatever it was when anyone looked before.
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(entry, "", target.data(), size_t(target.size()));
    ::close(entry);
    if (n <= 0 || n >= target.size())
        return TAV_STATUS_IO_ERROR;
    target.truncate(int(n));
    const int resolved = ::openat(dirFd, target.constData(), O_PATH | O_CLOEXEC);
    if (resolved < 0)
        return isAbsent(errno) ? kDangling : TAV_STATUS_IO_ERROR;
    if (!isInside(realPath(resolved))) {
        ::close(resolved);
        return TAV_STATUS_REFUSED;
    }
    *fd = resolved;
    return TAV_STATUS_OK;
}

int CTavServerRoot::openDir(const QList<QByteArray>& parts, bool create, int* dirFd) const
{
    *dirFd = -1;
    int dir = ::open(m_native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return isAbsent(errno) ? kMissing : TAV_STATUS_IO_ERROR;
    for (const QByteArray& part : parts) {
        int next = -1;
        int st = openEntry(dir, part, &next);
        if (st == kMissing && create) {
            if (::mkdirat(dir, part.constData(), 0777) != 0 && errno != EEXIST) {
                ::close(dir);
                return TAV_STATUS_IO_ERROR;
            }
            st = openEntry(dir, part, &next);
        }
        struct stat info;
        if (st == TAV_STATUS_OK && (::fstat(next, &info) != 0 || !S_ISDIR(info.st_mode))) {
            closeFd(next);
            st = kMissing;
        }
        ::close(dir);
        if (st != TAV_STATUS_OK)
            return st;
        dir = next;
    }
    *dirFd = dir;
    return TAV_STATUS_OK;
}

int CTavServerRoot::read(const QString& rel, qint64 maxSize, QByteArray* data, QString* why) const
{
    data->clear();
    QString ignored;
    if (!why)
        why = &ignored;
    why->clear();
    const QString missing = QStringLiteral("такого файла нет в корне данных");
    if (m_native.isEmpty()) {
        *why = missing;
        return TAV_STATUS_NOT_FOUND;
    }
    QList<QByteArray> parts = components(rel);
    if (parts.isEmpty()) {
        *why = kindText(S_IFDIR);
        return TAV_STATUS_NOT_FOUND;
    }
    const QByteArray name = parts.takeLast();
    int dir = -1, entry = -1;
    int st = openDir(parts, false, &dir);
    if (st == TAV_STATUS_OK) {
        st = openEntry(dir, name, &entry);
        ::close(dir);
    }
    // A link whose target is missing (or outside and unreadable) is no file.
    if (st == kMissing || st == kDangling) {
        *why = st == kDangling ? QStringLiteral("ссылка ведёт на файл, которого нет") : missing;
        return TAV_STATUS_NOT_FOUND;
    }
    if (st == TAV_STATUS_REFUSED)
        *why = QStringLiteral("ссылка ведёт за пределы корня данных");
    else if (st != TAV_STATUS_OK)
        *why = QStringLiteral("ошибка доступа к файлу");
    if (st != TAV_STATUS_OK)
        return st;

    // What was opened is judged, not the name: only a regular file within
    // the limit is read, and through this very descriptor (reopened for
    // reading), so nothing swapped in meanwhile is read instead, and a pipe
    // cannot block this thread.
    struct stat info;
    const bool known = ::fstat(entry, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        *why = known ? kindText(info.st_mode) : QStringLiteral("ошибка доступа к файлу");
        ::close(entry);
        return TAV_STATUS_NOT_FOUND;
    }
    auto tooLarge = [&](qint64 size) {
        *why = QStringLiteral("размер %1 МиБ больше предела %2 МиБ").arg(mebibytes(size), mebibytes(maxSize));
        return TAV_STATUS_IO_ERROR;
    };
    if (info.st_size > maxSize) {
        ::close(entry);
        return tooLarge(info.st_size);
    }
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", entry);
    const int fd = ::open(self, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const int openError = errno;
    ::close(entry);
    if (fd < 0) {
        *why = openError == ENOENT ? missing : QString::fromLocal8Bit(std::strerror(openError));
        return openError == ENOENT ? TAV_STATUS_NOT_FOUND : TAV_STATUS_IO_ERROR;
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
            *why = QStringLiteral("ошибка чтения: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (ok && done > maxSize)
        return tooLarge(done);
    if (!ok)
        return TAV_STATUS_IO_ERROR;
    bytes.truncate(int(done));
    *data = bytes;
    return TAV_STATUS_OK;
}

int CTavServerRoot::write(const QString& rel, const QByteArray& data) const
{
    if (m_native.isEmpty())
        return TAV_STATUS_IO_ERROR;
    QList<QByteArray> parts = components(rel);
    if (parts.isEmpty())
        return TAV_STATUS_IO_ERROR;
    QByteArray name = parts.takeLast();
    int dir = -1;
    int st = openDir(parts, true, &dir);
    // A directory link whose target is missing is refused: it may lead out.
    if (st == kDangling)
        return TAV_STATUS_REFUSED;
    if (st != TAV_STATUS_OK)
        return st == TAV_STATUS_REFUSED ? st : TAV_STATUS_IO_ERROR;

    // Writing through a link writes its target, inside: the new file goes
    // beside the target, in its directory walked again from the root. A few
    // rounds at most (the name may be swapped for another link meanwhile).
    for (int round = 0; round < 8; ++round) {
        struct stat info;
        if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            st = err == ENOENT ? replaceAtomically(dir, name, data, -1) : int(TAV_STATUS_IO_ERROR);
            ::close(dir);
            return st;
        }
        if (S_ISREG(info.st_mode)) {
            // As QSaveFile: a file this process may not write stays as it is.
            st = ::faccessat(dir, name.constData(), W_OK, 0) == 0
                     ? replaceAtomically(dir, name, data, int(info.st_mode & 0777))
                     : int(TAV_STATUS_IO_ERROR);
            ::close(dir);
            return st;
        }
        if (!S_ISLNK(info.st_mode))
            break;
        int target = -1;
        st = openEntry(dir, name, &target);
        ::close(dir);
        dir = -1;
        if (st == kMissing || st == kDangling)
            return TAV_STATUS_REFUSED;
        if (st != TAV_STATUS_OK)
            return st;
        const QByteArray real = realPath(target);
        const bool regular = ::fstat(target, &info) == 0 && S_ISREG(info.st_mode);
        ::close(target);
        if (!regular || !real.startsWith(rootPrefix()))
            return TAV_STATUS_IO_ERROR;
        QList<QByteArray> targetParts = real.mid(rootPrefix().size()).split('/');
        name = targetParts.takeLast();
        st = openDir(targetParts, false, &dir);
        if (st != TAV_STATUS_OK)
            return st == TAV_STATUS_REFUSED ? st : TAV_STATUS_IO_ERROR;
    }
    closeFd(dir);
    return TAV_STATUS_IO_ERROR;
}
