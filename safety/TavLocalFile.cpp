/*
 * Reads and writes local regular files, giving a readable reason when it will not. Reading checks
 * the name first and then the opened descriptor again, because the name may point elsewhere by
 * then, and it stops just past the size limit. Writing resolves links, fills a temporary file
 * beside the target and renames it into place, so a failed write leaves the old content as it was.
 * The small name and size helpers serve callers as well as the messages here.
 */
#include "TavLocalFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Why a file of this mode is not read or written.
QString kindReason(mode_t mode)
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

QString sizeReason(int64_t size, int64_t maxBytes)
{
    return QStringLiteral("размер %1 МиБ больше предела %2 МиБ").arg(tavMebibytes(size), tavMebibytes(maxBytes));
}

// Compacts in place: the write position never passes the read position. Every \r goes, a lone one
// too, so "a\r\nb" shrinks from four bytes to three.
void dropCarriageReturns(QByteArray* bytes)
{
    char* out = bytes->data();
    const char* end = out + bytes->size();
    char* w = out;
    for (const char* r = out; r != end; ++r) {
        if (*r != '\r')
            *w++ = *r;
    }
    bytes->truncate(int(w - out));
}

// write may take only part of the data, so the loop goes on from where it stopped. An interrupted
// call is repeated, and a result of zero counts as an I/O error, or the loop would never end.
bool writeAll(int fd, const QByteArray& data, int* err)
{
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *err = errno;
            return false;
        }
        if (n == 0) {
            *err = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

namespace {

// Whether the file open on fd lies below the directory within.
bool descriptorBelow(int fd, const QString& within, QString* reason)
{
    // Asks the system where the opened descriptor really lies instead of trusting the path, so the
    // file checked is the one that will be read even if the name changes. A base directory that
    // does not exist gives an empty string and is refused below.
    const QString base = QFileInfo(within).canonicalFilePath();
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char real[PATH_MAX + 1];
    const ssize_t n = ::readlink(link, real, PATH_MAX);
    if (base.isEmpty() || n <= 0) {
        *reason = QStringLiteral("не удалось проверить, где лежит файл");
        return false;
    }
    // readlink writes no terminator; the buffer has one byte more than it was told, for this.
    real[n] = '\0';
    const QString path = QFile::decodeName(QByteArray(real, int(n)));
    // The closing slash keeps /a/doc from matching /a/docs/x; the root directory already ends in
    // one.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!path.startsWith(prefix)) {
        *reason = QStringLiteral("файл лежит вне каталога %1").arg(QDir::toNativeSeparators(base));
        return false;
    }
    return true;
}

} // namespace

QString tavMebibytes(int64_t bytes)
{
    // Rounds up to tenths, so a size just over a limit does not print as the limit itself: 10 MiB
    // and one byte gives 101 tenths, "10,1", while 1.5 MiB gives 15, "1,5". Negative sizes count
    // as zero.
    const int64_t mib = 1024 * 1024;
    const int64_t tenths = (qMax<int64_t>(bytes, 0) * 10 + mib - 1) / mib;
    if (tenths % 10 == 0)
        return QString::number(tenths / 10);
    return QStringLiteral("%1,%2").arg(tenths / 10).arg(tenths % 10);
}

bool tavPlainRelativeName(const QString& path, QString* reason)
{
    reason->clear();
    // Catches C:name as well as C:\name, whatever the platform running this makes of them.
    const bool drive = path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
    if (QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('\\')) || drive) {
        *reason = QStringLiteral("абсолютное имя");
        return false;
    }
    // Both kinds of slash separate parts, so a\..\b is refused; only a whole part counts, so a..b
    // passes.
    for (const QString& part : path.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        if (part == QLatin1String("..")) {
            *reason = QStringLiteral("имя с компонентом «..»");
            return false;
        }
    }
    return true;
}

// Unavailable means the name could not be looked up or opened, Refused that the kind, size or
// place is not accepted, Failed that an error came after opening. The data argument is written
// only on Ok.
TavReadStatus tavReadLocalFile(const QString& path, int64_t maxBytes, bool text, QByteArray* data, QString* reason,
                               const QString& within)
{
    reason->clear();
    if (path.isEmpty()) {
        *reason = systemReason(ENOENT);
        return TavReadStatus::Unavailable;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        *reason = systemReason(errno);
        return TavReadStatus::Unavailable;
    }
    // Looked at before opening, since merely opening a pipe or device can block or have effects.
    if (!S_ISREG(st.st_mode)) {
        *reason = kindReason(st.st_mode);
        return TavReadStatus::Refused;
    }
    if (st.st_size > maxBytes) {
        *reason = sizeReason(st.st_size, maxBytes);
        return TavReadStatus::Refused;
    }
    // Non-blocking, should the name have become a pipe since the look.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *reason = systemReason(errno);
        return TavReadStatus::Unavailable;
    }
    // From here no branch returns before the descriptor is closed; each records its status and
    // falls through.
    TavReadStatus status = TavReadStatus::Ok;
    QByteArray bytes;
    // The place is checked before any content is read, and the kind and size are then taken anew
    // from the descriptor.
    if (!within.isEmpty() && !descriptorBelow(fd, within, reason)) {
        status = TavReadStatus::Refused;
    } else if (::fstat(fd, &st) != 0) {
        *reason = systemReason(errno);
        status = TavReadStatus::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        *reason = kindReason(st.st_mode);
        status = TavReadStatus::Refused;
    } else if (st.st_size > maxBytes) {
        *reason = sizeReason(st.st_size, maxBytes);
        status = TavReadStatus::Refused;
    } else {
        // One byte past the limit tells a file that grew meanwhile; files
        // that tell no size (those of /proc) are read in steps.
        const int64_t limit = maxBytes + 1;
        // For a file of 10000 bytes the buffer gets 10001, so the last read can report the end
        // without growing it. A reported size of 0 starts at 4096 and doubles as needed, up to the
        // limit.
        int64_t capacity = qMin<int64_t>(limit, qMax<int64_t>(4096, int64_t(st.st_size) + 1));
        bytes.resize(int(capacity));
        int64_t done = 0;
        for (;;) {
            if (done == capacity) {
                // A buffer full at the limit already holds one byte too many, which is enough to
                // refuse.
                if (capacity >= limit)
                    break;
                capacity = qMin<int64_t>(limit, capacity * 2);
                bytes.resize(int(capacity));
            }
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(capacity - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                *reason = systemReason(errno);
                status = TavReadStatus::Failed;
                break;
            }
            if (n == 0)
                break;
            done += n;
        }
        bytes.truncate(int(done));
        // Reading stops at maxBytes + 1, so the size in this message is a lower bound for a file
        // that grew.
        if (status == TavReadStatus::Ok && done > maxBytes) {
            *reason = sizeReason(done, maxBytes);
            status = TavReadStatus::Refused;
        }
    }
    ::close(fd);
    if (status != TavReadStatus::Ok)
        return status;
    // Done after the size check: the limit applies to the bytes on disk, not to the shortened
    // text.
    if (text)
        dropCarriageReturns(&bytes);
    *data = bytes;
    return TavReadStatus::Ok;
}

namespace {

// Where a write of path goes (a link resolved) and what is there now.
bool resolveTarget(const QString& path, QByteArray* target, struct stat* st, bool* exists, QString* reason)
{
    reason->clear();
    *exists = false;
    if (path.isEmpty()) {
        *reason = systemReason(ENOENT);
        return false;
    }
    *target = QFile::encodeName(path);
    // lstat, so that a link is seen as a link. For a new file st is not filled in, and callers
    // must look at exists before using it.
    if (::lstat(target->constData(), st) != 0) {
        if (errno == ENOENT)
            return true;   // a new file
        *reason = systemReason(errno);
        return false;
    }
    *exists = true;
    if (S_ISLNK(st->st_mode)) {
        // A link is written through: its target must be a regular file.
        if (::stat(target->constData(), st) != 0) {
            *reason = QStringLiteral("ссылка ведёт на недоступный файл (%1)").arg(systemReason(errno));
            return false;
        }
        // The real path replaces the link's name, so the later rename puts the new file where the
        // link leads and leaves the link itself in place.
        char resolved[PATH_MAX];
        if (!::realpath(target->constData(), resolved)) {
            *reason = systemReason(errno);
            return false;
        }
        *target = QByteArray(resolved);
    }
    if (!S_ISREG(st->st_mode)) {
        *reason = kindReason(st->st_mode);
        return false;
    }
    // Renaming over a file needs rights on the directory only, so without this check a read-only
    // file would be replaced.
    if (::access(target->constData(), W_OK) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    return true;
}

} // namespace

bool tavLocalFileWritable(const QString& path, QString* reason)
{
    // Runs the same checks as a write but creates nothing; the answer holds only for this moment.
    QByteArray target;
    struct stat st;
    bool exists = false;
    return resolveTarget(path, &target, &st, &exists, reason);
}

bool tavWriteLocalFile(const QString& path, const QByteArray& data, QString* reason)
{
    QByteArray target;
    struct stat st;
    bool exists = false;
    if (!resolveTarget(path, &target, &st, &exists, reason))
        return false;

    // The new content goes to a file of its own beside the target first.
    const int slash = target.lastIndexOf('/');
    // "/a/b.txt" splits into "/a/" and "b.txt"; a name without a slash leaves dir empty and base
    // whole. The temporary file must share the target's directory, as rename does not work across
    // file systems.
    const QByteArray dir = slash < 0 ? QByteArray() : target.left(slash + 1);
    const QByteArray base = target.mid(slash + 1);
    QByteArray temp;
    int fd = -1;
    // O_EXCL makes open fail on a name already taken, and only that case is worth another random
    // name; other errors end the loop with errno still set for the message.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + '.' + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (exists) {
        // The replacement keeps the old file's permissions (and owner, where allowed).
        ::fchmod(fd, st.st_mode & 07777);
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not permitted: the file becomes the writer's, as any new one.
        }
    }
    int err = 0;
    bool ok = writeAll(fd, data, &err);
    // close runs even after a failed write, and its own error counts because some file systems
    // report a lost write only here. The first error is the one kept.
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    // The last step: until it succeeds, the target has not been touched.
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.constData());
        *reason = systemReason(err);
    }
    return ok;
}
