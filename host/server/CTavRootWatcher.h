#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QFileSystemWatcher;
class QTimer;

// Watches the data root recursively on the thread it lives on and reports
// settled changes: a file is reported once its changes have stopped for
// the settle time, as changed (it exists) or deleted (it existed before).
// A file written without pause is reported no later than the longest
// delay after its first change, and again after each further such span.
// Links are not followed.
class CTavRootWatcher : public QObject {
    Q_OBJECT
public:
    enum Change { Changed, Deleted };
    using Notify = std::function<void(Change change, const QString& relPath)>;
    using Warn = std::function<void(const QString& text)>;

    CTavRootWatcher(const QString& canonicalRoot, int settleMs, Notify notify, Warn warn, int maxDelayMs = 1000);
    ~CTavRootWatcher() override;

    // Both run on the watcher's thread.
    void start();                          // the first scan; reports nothing
    void touch(const QString& relPath);    // a change made by the server itself

    int watchedFiles() const { return m_fileCount; }

private:
    void onDirectoryChanged(const QString& dir);
    void onFileChanged(const QString& file);
    void schedule(const QString& abs);
    void settle(const QString& abs);
    void scanDir(const QString& dir, bool announce);
    void forgetDir(const QString& dir);
    void watchFile(const QString& abs);
    bool isInside(const QString& abs) const;

    QString m_root;
    int m_settleMs = 200;
    int m_maxDelayMs = 1000;
    QElapsedTimer m_clock;
    Notify m_notify;
    Warn m_warn;
    QFileSystemWatcher* m_fsw = nullptr;
    struct FileState {
        qint64 modified = 0;   // ms since the epoch
        qint64 size = -1;
        bool announced = false; // existed at start or was reported: its deletion is reported
    };
    QSet<QString> m_dirs;                               // watched directories
    QHash<QString, QHash<QString, FileState>> m_files;  // directory -> its files as last seen
    QHash<QString, QTimer*> m_pending;       // absolute file path -> settle timer
    QHash<QString, qint64> m_firstChange;    // absolute file path -> first unreported change (m_clock)
    int m_fileCount = 0;
    bool m_warnedLimit = false;
};
