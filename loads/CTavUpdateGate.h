#pragma once

#include <QObject>
#include <QString>

class CTavViewHtml;

// Collapses update events for the shown server file. The first event after
// a quiet spell loads at once (MessageData returns with the new text fetched
// and handed to the window's document preparer, which shows it once
// prepared and drops what it was preparing before); every further event
// that arrives before the event loop has come round again, or while a load
// (its fetch) runs, only marks one more load, which runs from the event
// loop and fetches the whole file anew, so the newest content is shown in
// the end and nothing is lost. The further load waits one more turn, so
// that what the last load asked for on the GUI thread runs in a turn of its
// own. A flood thus costs at most one fetch every other turn of the event
// loop instead of one per event, one preparation at a time, and the window
// takes input between the loads.
// A child of the viewer window (object name "updateGate"), made on first use.
class CTavUpdateGate : public QObject {
    Q_OBJECT
public:
    explicit CTavUpdateGate(CTavViewHtml* view);

    // The window's gate, made when it has none yet.
    static CTavUpdateGate* of(CTavViewHtml* view);

    // An event named the shown file dir/name (as stored by the window).
    void request(const QString& dir, const QString& name);

public slots:
    // The event loop has come round since the last load.
    void slot_settle();

private:
    void load();
    bool stillShown() const;

    CTavViewHtml* m_view = nullptr;
    QString m_dir;
    QString m_name;
    bool m_running = false;   // a load is under way (its wait may turn the event loop)
    bool m_queued = false;    // slot_settle is posted
    bool m_pending = false;   // one more load is due
    bool m_hopped = false;    // the due load has waited one turn
};
