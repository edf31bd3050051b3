#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

// Collapses update events for the shown server file. The first event after
// a quiet spell loads at once (MessageData returns with the new text fetched
// and handed to the window's document preparer, which shows it once
// prepared and drops what it was preparing before); every further event
// that arrives before the event loop has come round again, or while a load
// (its fetch) runs, only marks one more load, which runs from the event
// loop and fetches the whole file anew, so the newest content is shown in
// the end and nothing is lost. The further load waits one more turn, so
// that what the last load asked for on the GUI thread runs in a turn of its
// own, and no sooner than kMinIntervalMs after the start of the one before.
// One fetch is in flight and one more is due at most, whatever arrives: a
// flood costs the server at most one fetch per kMinIntervalMs for each
// window following the file (four a second), one preparation at a time,
// and the window takes input between the loads.
// Made by the viewer window (object name "updateGate"); it knows the window
// only by what it asks of it.
class CTavUpdateGate : public QObject {
    Q_OBJECT
public:
    // Whether the window still follows the server file dir/name (shown,
    // and the automatic update or a reload asks for it).
    using FollowsFn = std::function<bool(const QString& dir, const QString& name)>;
    // Loads the shown server file anew (LoadServerFile from an event).
    using LoadFn = std::function<void()>;
    // The window's log: level, source, text.
    using LogFn = std::function<void(int, const QString&, const QString&)>;

    // Least time from the start of one load to the start of the next.
    static constexpr int kMinIntervalMs = 250;
    // Tests and fuzz targets that look at how events collapse within a
    // turn (not at the pacing) take 0; every gate of the process follows.
    static void setMinIntervalMs(int ms);

    CTavUpdateGate(FollowsFn follows, LoadFn load, LogFn log, QObject* parent);

    // An event named the shown file dir/name (as stored by the window).
    void request(const QString& dir, const QString& name);

public slots:
    // The event loop has come round since the last load.
    void slot_settle();

private:
    void load();
    bool stillShown() const;
    // Time left until the next load may start (0: now).
    int wait() const;
    // slot_settle once the event loop has come round, or after ms.
    void settleLater(int ms);

    FollowsFn m_follows;
    LoadFn m_load;
    LogFn m_log;
    QString m_dir;
    QString m_name;
    bool m_running = false;   // a load is under way (its wait may turn the event loop)
    bool m_queued = false;    // slot_settle is posted
    bool m_pending = false;   // one more load is due
    bool m_hopped = false;    // the due load has waited one turn
    QElapsedTimer m_lastLoad; // since the start of the last load
};
