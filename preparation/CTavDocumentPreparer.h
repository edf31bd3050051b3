#pragma once

#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QPalette>
#include <QObject>
#include <QTime>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <functional>
#include <memory>

class CTavDocumentSign;
class CTavEarlyScreen;
class QSocketNotifier;
class QTimer;
class QTextDocument;
class LinkQTextEdit;

// Owns the way a text becomes the window's shown document. A request ("show
// this text under this name") is prepared on a worker (CTavPrepareWorker):
// the text is bounded, a new document made and filled and, where the build
// has the kept layout, laid out at the view's width. The document then
// crosses to the GUI thread once, is attached to the view and is the shown
// one; from then on only the GUI thread touches it. The replaced document
// is destroyed on the GUI thread once nothing can reach it any more: the
// view's gesture state is moved off it at the swap, and the deletion waits
// for the event loop (docs/threads.md says why it is not a worker's).
//
// One preparation runs at a time. A request made meanwhile supersedes it:
// the running one is abandoned at its next step and only the newest is
// prepared after it. Every request ends in exactly one settled(): shown,
// superseded (a newer request, cancel, clear, the window closed), refused
// (not taken) or failed (an exception while it was prepared, logged).
// Until then the shown document stays, and is scrolled, searched, saved
// and printed as before.
class CTavDocumentPreparer : public QObject {
    Q_OBJECT
public:
    enum Outcome { Shown, Superseded, Refused, Failed };
    Q_ENUM(Outcome)

    // The window's log: level, source, text.
    using LogFn = std::function<void(int, const QString&, const QString&)>;

    // The window learns the new shown document (before settled()).
    using ShownFn = std::function<void(QTextDocument*)>;

    // Documents shown are children of parent (the window), as the one
    // document of the window would be.
    CTavDocumentPreparer(LinkQTextEdit* view, LogFn log, ShownFn shown, QObject* parent);
    ~CTavDocumentPreparer() override;

    // A load begins (its fetch, on this thread): the busy sign of the
    // show() that follows counts its delay from here.
    void loadStarting();
    // Prepares html and shows it when ready, superseding what is pending.
    // name is the document's name in log lines; without logSource the
    // bounds write no lines (the text is one shown before).
    void show(const QString& html, const QString& name, const QString& logSource);
    // Drops what is pending; the shown document stays.
    void cancel();
    // Drops what is pending and empties the shown document and the view.
    void clear();
    // A request is being prepared.
    bool isPending() const;
    // How the last settled request ended (Shown before any).
    Outcome lastOutcome() const { return m_lastOutcome; }
    // The document the view shows (null before the first).
    QTextDocument* shownDocument() const { return m_shown; }

    // The operator is told, over the view, what the screen does not show:
    // a document being prepared (from kBusyDelayMs after the request on,
    // with a busy cursor over the view), and the notes below. None of it
    // changes the view's content, cursor or scroll values.
    static constexpr int kBusyDelayMs = 200;
    // An update of the shown server file failed or was refused (why): the
    // report on screen is older than the server's, until the next shown.
    void markStale(const QString& why);
    // A document the operator chose was not opened (text says which and
    // why); the shown one stays, and so does this, until the next shown.
    void markNotOpened(const QString& text);
    // The automatic update is on, but nothing can follow (no server file).
    void setNothingToFollow(bool nothing);

    // Waits until every worker has run what was queued so far (tests and
    // benchmarks: a dropped preparation has had every chance to end).
    static void waitForWorkers();
    // How many texts the preparers have parsed since start (for tests).
    static int parsesStarted();

protected:
    // The view's width changing while a document is laid out for it.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A request has ended, as outcome says; after Shown, shownDocument()
    // is the new document.
    void settled(CTavDocumentPreparer::Outcome outcome);

public slots:
    // A preparation has ended on its worker (with a document or not).
    void slot_jobEnded();
    // The busy sign's turn: shown, its step told, or gone.
    void slot_busyTick();
    // The shown document kept its layout for a new width (font, option):
    // it is laid out anew on a worker.
    void slot_relayout();

private:
    struct Request {
        QString html;        // as received; bounded on the worker
        QString name;
        QString logSource;
        QFont font;          // the document's default font
        QTextOption option;  // the view's default text option
        int pageWidth = 0;   // the view's layout width (tavLayoutWidth)
        int dpiX = 0;        // what a layout without a device is made for
        int dpiY = 0;
        bool layOut = false; // lay out on the worker (the view can keep it)
        bool again = false;  // prepared once more for a new width already
        // A picture of the first screen comes first (a long text): of the
        // viewport's size (resizes meanwhile follow) and resolution, in
        // its colours; shown if the view still has them when it comes.
        bool early = false;
        QSize viewport;
        qreal dpr = 1;
        QPalette palette;
        // The shown document made anew at another width (font, option):
        // not a load; for is the document it replaces (never touched off
        // the GUI thread).
        bool relayout = false;
        const QTextDocument* relayoutFor = nullptr;
    };
    struct Job;

    // The preparation itself, on a worker; it always posts its end.
    static void run(std::shared_ptr<Job> job) noexcept;
    Request makeRequest(const QString& html, const QString& name, const QString& logSource) const;
    void start(const Request& request);
    // The running preparation is dropped at its next step; its document,
    // if it comes, is deleted where it is.
    void abandonRunning();
    // Supersedes the running preparation by the same one at width.
    void prepareAgain(const Request& request, int width);
    // The running preparation is left to end alone: its worker deletes
    // what it makes, nothing of it comes back.
    void orphanRunning();
    bool runningIsRelayout() const;
    // A relayout ended: doc replaces the shown document, if it still is
    // the one it was made for and still waits for it.
    void endRelayout(const Request& request, QTextDocument* doc, const QSizeF& laidOutAt, qint64 layoutNs);
    // From now on doc's relayouts that cost are made on a worker.
    void deferRelayouts(QTextDocument* doc, qint64 layoutNs);
    void attach(QTextDocument* doc, const QSizeF& laidOutAt, const QStringList& log, const Request& request);
    // doc is the view's now: the shown document, the replaced one retired.
    void adopt(QTextDocument* doc);
    // After an exception in attach: whether doc was shown after all.
    bool settleAttach(QTextDocument* doc) noexcept;
    // The replaced document goes once the event loop comes round.
    void retire(QTextDocument* doc);
    void settle(Outcome outcome);
    // The running load's first screen, if it came and still fits.
    void showEarlyScreen(const QImage& picture, int width);
    void dropEarlyScreen();
    // The busy sign follows what is pending; the notes what is shown.
    void watchBusy();
    void endBusy();
    void refreshNote();
    void log(const QString& source, const QString& text) const;

    LinkQTextEdit* m_view = nullptr;
    LogFn m_log;
    ShownFn m_onShown;
    QTextDocument* m_shown = nullptr;
    // The text and name the shown document was made from (relayouts).
    QString m_shownHtml;
    QString m_shownName;
    std::shared_ptr<Job> m_running;
    std::unique_ptr<Request> m_next;
    Outcome m_lastOutcome = Shown;
    // A worker's "done", read on this thread.
    int m_wakeFd = -1;
    QSocketNotifier* m_wake = nullptr;
    // What the operator is told over the view.
    CTavDocumentSign* m_sign = nullptr;
    // A child of the view, which may go before this.
    QPointer<CTavEarlyScreen> m_early;
    QTimer* m_busyTimer = nullptr;
    QElapsedTimer m_loadStart;   // the fetch of the load under way began
    bool m_busyShown = false;
    QCursor m_viewCursor;
    QTime m_shownAt;
    QString m_stale;
    QString m_notOpened;
    bool m_nothingToFollow = false;
};

Q_DECLARE_METATYPE(CTavDocumentPreparer::Outcome)
