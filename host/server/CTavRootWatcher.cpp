/*
 * Turns raw file system signals into settled change reports. Signals, scans and touch() all end in
 * schedule(), which keeps one timer per file; when it fires, settle() looks at the disk and
 * decides between changed, deleted and nothing. m_files remembers what was last seen, so a
 * directory scan can tell new, replaced and missing files apart. start() must come first, since it
 * creates the watcher that the other methods use.
 */
#include "CTavRootWatcher.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

// The longest delay is raised to at least the settle time; with 200 and 100 given, both are 200,
// so a single change still gets its full quiet time.
CTavRootWatcher::CTavRootWatcher(const QString& canonicalRoot, int settleMs, Notify notify, Warn warn, int maxDelayMs)
    : m_root(canonicalRoot),
      m_settleMs(settleMs),
      m_maxDelayMs(qMax(settleMs, maxDelayMs)),
      m_notify(std::move(notify)),
      m_warn(std::move(warn))
{
    m_clock.start();
}

CTavRootWatcher::~CTavRootWatcher()
{
    // The timers are created without a parent, so those still waiting are deleted here.
    qDeleteAll(m_pending);
}

void CTavRootWatcher::start()
{
    if (m_fsw)
        return;
    m_fsw = new QFileSystemWatcher(this);
    connect(m_fsw, &QFileSystemWatcher::directoryChanged, this, &CTavRootWatcher::onDirectoryChanged);
    connect(m_fsw, &QFileSystemWatcher::fileChanged, this, &CTavRootWatcher::onFileChanged);
    if (!m_root.isEmpty())
        scanDir(m_root, false);
}

void CTavRootWatcher::touch(const QString& relPath)
{
    if (m_fsw && !m_root.isEmpty() && !relPath.isEmpty())
        schedule(QDir::cleanPath(m_root + QLatin1Char('/') + relPath));
}

bool CTavRootWatcher::isInside(const QString& abs) const
{
    // The slash keeps neighbours out: with the root /data, /database/x is not inside, and neither
    // is /data itself.
    return abs.startsWith(m_root + QLatin1Char('/'));
}

void CTavRootWatcher::watchFile(const QString& abs)
{
    // A fresh watch: a file replaced by rename is a new inode, and the
    // old watch (if any) still points at the one that went away.
    m_fsw->removePath(abs);
    // A file that vanished in between is no reason to warn, and the warning is given once, as the
    // next files would likely fail alike.
    if (!m_fsw->addPath(abs) && !m_warnedLimit && QFileInfo::exists(abs)) {
        m_warnedLimit = true;
        if (m_warn)
            m_warn(QStringLiteral("Не удалось наблюдать за файлом %1: изменения внутри файлов "
                                  "могут остаться незамеченными").arg(abs));
    }
}

// Compares a directory with its remembered state and goes down into subdirectories not seen yet.
// With announce false, as at the start, new files are recorded but not reported.
void CTavRootWatcher::scanDir(const QString& dir, bool announce)
{
    const QDir d(dir);
    if (!d.exists())
        return;
    // The watch is set before the listing is read, so a file that arrives in between is either
    // listed or signalled.
    if (!m_dirs.contains(dir)) {
        m_dirs.insert(dir);
        if (!m_fsw->addPath(dir) && m_warn)
            m_warn(QStringLiteral("Не удалось наблюдать за каталогом %1").arg(dir));
    }
    const QFileInfoList entries =
        d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    QHash<QString, QFileInfo> present;
    QStringList newDirs;
    for (const QFileInfo& fi : entries) {
        // Tested first, because isDir() follows a link and would lead the scan out of the root.
        if (fi.isSymLink())
            continue;
        if (fi.isDir()) {
            // Known subdirectories have a watch of their own and are not scanned again.
            if (!m_dirs.contains(fi.absoluteFilePath()))
                newDirs.append(fi.absoluteFilePath());
            continue;
        }
        present.insert(fi.fileName(), fi);
    }
    // Work is collected here and done after the block, because the recursive scan changes m_files
    // while known refers into it.
    QStringList toWatch;
    QStringList toSchedule;
    {
        QHash<QString, FileState>& known = m_files[dir];
        for (auto it = present.cbegin(); it != present.cend(); ++it) {
            const qint64 modified = it.value().lastModified().toMSecsSinceEpoch();
            const qint64 size = it.value().size();
            const QString abs = dir + QLatin1Char('/') + it.key();
            auto k = known.find(it.key());
            if (k == known.end()) {
                // Files found by the first scan count as announced: their
                // deletion is news; later arrivals are announced by settle.
                known.insert(it.key(), FileState{modified, size, !announce});
                ++m_fileCount;
                toWatch.append(abs);
                if (announce)
                    toSchedule.append(abs);
            } else if (k->modified != modified || k->size != size) {
                // Replaced by a rename (or written while unwatched).
                k->modified = modified;
                k->size = size;
                toWatch.append(abs);
                toSchedule.append(abs);
            }
        }
        // Files gone from the listing: settle decides.
        for (auto k = known.cbegin(); k != known.cend(); ++k) {
            if (!present.contains(k.key()))
                toSchedule.append(dir + QLatin1Char('/') + k.key());
        }
        if (known.isEmpty())
            m_files.remove(dir);
    }
    for (const QString& abs : qAsConst(toWatch))
        watchFile(abs);
    for (const QString& abs : qAsConst(toSchedule))
        schedule(abs);
    for (const QString& sub : qAsConst(newDirs))
        scanDir(sub, announce);
    // Subdirectories gone.
    const QList<QString> dirs = m_dirs.values();
    for (const QString& sub : dirs) {
        if (sub != dir && QFileInfo(sub).absolutePath() == dir && !QFileInfo(sub).isDir())
            forgetDir(sub);
    }
}

// Files are scheduled, not dropped: settle() needs their m_files entries to report them deleted,
// or finds them back on disk. Removing the directory from m_dirs first makes repeated calls for
// nested directories return at once.
void CTavRootWatcher::forgetDir(const QString& dir)
{
    if (!m_dirs.remove(dir))
        return;
    m_fsw->removePath(dir);
    const QHash<QString, FileState> files = m_files.value(dir);
    for (auto k = files.cbegin(); k != files.cend(); ++k)
        schedule(dir + QLatin1Char('/') + k.key());
    const QList<QString> dirs = m_dirs.values();
    for (const QString& sub : dirs) {
        if (sub.startsWith(dir + QLatin1Char('/')))
            forgetDir(sub);
    }
}

void CTavRootWatcher::onDirectoryChanged(const QString& dir)
{
    if (!QFileInfo(dir).isDir()) {
        forgetDir(dir);
        return;
    }
    scanDir(dir, true);
}

void CTavRootWatcher::onFileChanged(const QString& file)
{
    schedule(file);
}

void CTavRootWatcher::schedule(const QString& abs)
{
    if (!isInside(abs))
        return;
    QTimer* t = m_pending.value(abs);
    const qint64 now = m_clock.elapsed();
    if (!t) {
        t = new QTimer;
        t->setSingleShot(true);
        connect(t, &QTimer::timeout, this, [this, abs] { settle(abs); });
        m_pending.insert(abs, t);
        m_firstChange.insert(abs, now);
    }
    // Every further change restarts the wait, but a file rewritten faster
    // than the settle time is still reported once the longest delay since
    // its first unreported change has passed.
    const qint64 left = m_firstChange.value(abs, now) + m_maxDelayMs - now;
    // With 200 ms to settle and 1000 ms at most, a change at 0 and another at 900 leave 100 ms, so
    // the report comes at 1000, not at 1100. A span already used up gives 0.
    t->start(int(qBound<qint64>(0, left, m_settleMs)));
}

void CTavRootWatcher::settle(const QString& abs)
{
    // Taken out of the map first, so that a change during the notification starts a fresh timer
    // and span. Deletion is deferred because this runs inside the timer's own signal.
    if (QTimer* t = m_pending.take(abs))
        t->deleteLater();
    m_firstChange.remove(abs);
    const QFileInfo fi(abs);
    const QString dir = fi.absolutePath();
    const QString name = fi.fileName();
    // Cuts the root and its slash: /data/reports/a.html below /data becomes reports/a.html.
    const QString rel = abs.mid(m_root.size() + 1);
    // A file replaced by a link or a directory counts as deleted.
    const bool exists = fi.exists() && !fi.isSymLink() && !fi.isDir();

    if (exists) {
        {
            QHash<QString, FileState>& known = m_files[dir];
            if (!known.contains(name))
                ++m_fileCount;
            // Stored before the notification, so a following scan sees no difference and does not
            // report the file twice.
            known.insert(name, FileState{fi.lastModified().toMSecsSinceEpoch(), fi.size(), true});
        }
        // A file the server wrote into a directory not seen yet: watch the
        // directory too (this file is known already, the others are news).
        if (!m_dirs.contains(dir))
            scanDir(dir, true);
        watchFile(abs);
        if (m_notify)
            m_notify(Changed, rel);
        return;
    }
    bool announced = false;
    const auto it = m_files.find(dir);
    if (it != m_files.end()) {
        const auto k = it->find(name);
        if (k != it->end()) {
            announced = k->announced;
            it->erase(k);
            --m_fileCount;
            m_fsw->removePath(abs);
        }
        if (it->isEmpty())
            m_files.erase(it);
    }
    // A file that came and went unreported (a temporary file) is no news.
    if (announced && m_notify)
        m_notify(Deleted, rel);
}
