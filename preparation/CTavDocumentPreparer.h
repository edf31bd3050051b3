#pragma once

#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <memory>

class QTextDocument;
class CTavViewHtml;

// Prepares the window's documents off the GUI thread. A document is made,
// filled and laid out (at the view's width) on the module's worker thread
// (CTavPrepareWorker), then handed to the GUI thread and attached to the
// view in place of the shown one, which is deleted on the worker too:
// neither filling, laying out nor deleting a long report holds the GUI
// thread. Until the new document is attached the shown one stays, and is
// scrolled, searched, saved and printed as before.
//
// One preparation of the window runs at a time. A request made meanwhile
// supersedes it: the running one is abandoned at its next step (its
// document deleted on the worker) and only the newest request is prepared
// after it, so a burst of requests costs one preparation more.
// A child of the viewer window (object name "documentPreparer").
class CTavDocumentPreparer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString html;        // as received; bounded on the worker
        QString name;        // the document's name in log lines
        QString logSource;   // the source of those lines; none: the text was shown before, its lines written then
        QFont font;          // the document's default font
        QTextOption option;  // the view's default text option
        int pageWidth = 0;   // the view's layout width (tavLayoutWidth)
        bool layOut = false; // lay out on the worker (the view can keep it)
        bool again = false;  // prepared once more for a new width already
    };

    explicit CTavDocumentPreparer(CTavViewHtml* view);
    ~CTavDocumentPreparer() override;

    // The window's preparer, made when it has none yet.
    static CTavDocumentPreparer* of(CTavViewHtml* view);

    // Prepares html for the window and shows it when ready, superseding
    // what is pending. Without logSource the bounds write no lines (the
    // text is one shown before).
    void prepare(const QString& html, const QString& name, const QString& logSource);
    // Drops what is pending: the shown document stays.
    void cancel();
    // A document is being prepared for the window.
    bool isPending() const;

    // Deletes doc off the GUI thread (it is no longer shown).
    static void dispose(QTextDocument* doc);
    // Waits until the worker has run what was queued so far: preparations
    // and deletions (tests and benchmarks).
    static void waitForWorkers();

protected:
    // The view's width changing while a document is laid out for it.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A prepared document is now the shown one.
    void documentShown();

public slots:
    // A preparation thread has ended (with a document or abandoned).
    void slot_jobEnded();

private:
    struct Job;
    // The preparation itself, on the job's own thread.
    static void run(const std::shared_ptr<Job>& job);
    void start(const Request& request);
    // The running preparation is dropped at its next step; its document,
    // if it comes, is deleted.
    void abandonRunning();
    // Supersedes the running preparation by the same one at width.
    void prepareAgain(const Request& request, int width);
    void attach(QTextDocument* doc, const QSizeF& laidOutAt, const QStringList& log, const Request& request);

    CTavViewHtml* m_view = nullptr;
    std::shared_ptr<Job> m_running;
    std::unique_ptr<Request> m_next;
};
