#include "CTavDocumentPreparer.h"

#include "CTavHtmlBounds.h"
#include "CTavHtmlDocument.h"
#include "CTavKeptLayout.h"
#include "CTavPrepareWorker.h"
#include "CTavViewHtml.h"
#include "LinkQTextEdit.h"
#include "TavGuard.h"
#include "TavShowHtml.h"
#include "ui_CTavViewHtml.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <new>

namespace {

const char kResourceLogSource[] = "CTavHtmlDocument::loadResource";

} // namespace

struct CTavDocumentPreparer::Job {
    Request request;                       // set before it is queued, then only read
    std::atomic<bool> abandon{false};      // checked between the steps

    std::mutex mutex;                      // guards what follows
    CTavDocumentPreparer* owner = nullptr; // null once the owner is gone
    bool cancelled = false;
    CTavHtmlDocument* doc = nullptr;       // the result, on the GUI thread
    QSizeF laidOutAt;
    QStringList log;                       // the log lines of the preparation
    QStringList faults;                    // exceptions, logged in any case
};

CTavDocumentPreparer::CTavDocumentPreparer(CTavViewHtml* view)
    : QObject(view)
    , m_view(view)
{
    setObjectName(QStringLiteral("documentPreparer"));
    m_view->ui->textEdit->viewport()->installEventFilter(this);
}

CTavDocumentPreparer::~CTavDocumentPreparer()
{
    m_next.reset();
    if (!m_running)
        return;
    CTavHtmlDocument* doc = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_running->mutex);
        m_running->abandon = true;
        m_running->cancelled = true;
        m_running->owner = nullptr;
        doc = m_running->doc;
        m_running->doc = nullptr;
    }
    if (doc)
        dispose(doc);
}

CTavDocumentPreparer* CTavDocumentPreparer::of(CTavViewHtml* view)
{
    auto* preparer = view->findChild<CTavDocumentPreparer*>(QStringLiteral("documentPreparer"), Qt::FindDirectChildrenOnly);
    return preparer ? preparer : new CTavDocumentPreparer(view);
}

void CTavDocumentPreparer::prepare(const QString& html, const QString& name, const QString& logSource)
{
    Request request;
    request.html = html;
    request.name = name;
    request.logSource = logSource;
    QTextEdit* edit = m_view->ui->textEdit;
    // What the one document of the window would have had: its own default
    // font, and the view's text option.
    request.font = m_view->m_document ? m_view->m_document->defaultFont() : QFont();
    request.option = edit->document()->defaultTextOption();
    request.pageWidth = tavLayoutWidth(edit);
    request.layOut = CTavKeptLayout::available();

    if (m_running) {
        abandonRunning();
        m_next.reset(new Request(request));
        return;
    }
    start(request);
}

void CTavDocumentPreparer::prepareAgain(const Request& request, int width)
{
    Request again = request;
    again.pageWidth = width;
    again.again = true;
    m_next.reset(new Request(again));
    abandonRunning();
}

bool CTavDocumentPreparer::eventFilter(QObject* watched, QEvent* event)
{
    // A host sizes the window after the launch loaded its document, the
    // operator may resize it meanwhile: a layout at the old width would be
    // made again on attaching, on the GUI thread. Started again at once,
    // the preparation is ready about as soon.
    if (event->type() == QEvent::Resize && m_running && !m_next && m_running->request.layOut) {
        tavGuard(m_view, "CTavDocumentPreparer::eventFilter", [&] {
            const int width = tavCurrentLayoutWidth(m_view->ui->textEdit);
            bool cancelled = false;
            {
                std::unique_lock<std::mutex> lock(m_running->mutex);
                cancelled = m_running->cancelled;
            }
            if (!cancelled && width != m_running->request.pageWidth)
                prepareAgain(m_running->request, width);
        });
    }
    return QObject::eventFilter(watched, event);
}

void CTavDocumentPreparer::cancel()
{
    m_next.reset();
    abandonRunning();
}

void CTavDocumentPreparer::abandonRunning()
{
    if (!m_running)
        return;
    std::unique_lock<std::mutex> lock(m_running->mutex);
    m_running->abandon = true;
    m_running->cancelled = true;
}

bool CTavDocumentPreparer::isPending() const
{
    if (m_next)
        return true;
    if (!m_running)
        return false;
    std::unique_lock<std::mutex> lock(m_running->mutex);
    return !m_running->cancelled;
}

void CTavDocumentPreparer::start(const Request& request)
{
    auto job = std::make_shared<Job>();
    job->request = request;
    job->owner = this;
    // Running only once it is queued: a failure to queue leaves nothing pending.
    CTavPrepareWorker::pick()->post([job] { run(job); });
    m_running = job;
}

void CTavDocumentPreparer::slot_jobEnded()
{
    tavGuard(m_view, "CTavDocumentPreparer::slot_jobEnded", [&] {
        const std::shared_ptr<Job> job = m_running;
        if (!job)
            return;
        CTavHtmlDocument* doc = nullptr;
        bool cancelled = false;
        QSizeF laidOutAt;
        QStringList log;
        QStringList faults;
        {
            std::unique_lock<std::mutex> lock(job->mutex);
            // Posted by the job as it ended.
            doc = job->doc;
            job->doc = nullptr;
            cancelled = job->cancelled;
            laidOutAt = job->laidOutAt;
            log = job->log;
            faults = job->faults;
        }
        m_running.reset();
        const QString faultSource = job->request.logSource.isEmpty() ? QStringLiteral("CTavDocumentPreparer::run")
                                                                     : job->request.logSource;
        for (const QString& fault : qAsConst(faults))
            m_view->LogFile(2, faultSource, fault);
        if (doc && !cancelled && laidOutAt.width() > 0 && !job->request.again) {
            // Laid out for a width the view no longer has (it was resized
            // before the filter saw it, or while hidden): once more.
            const int width = tavLayoutWidth(m_view->ui->textEdit);
            if (width != job->request.pageWidth) {
                dispose(doc);
                doc = nullptr;
                prepareAgain(job->request, width);
            }
        }
        if (doc) {
            if (cancelled)
                dispose(doc);
            else
                attach(doc, laidOutAt, log, job->request);
        }
        if (m_next) {
            const Request next = *m_next;
            m_next.reset();
            start(next);
        }
    });
}

void CTavDocumentPreparer::attach(QTextDocument* doc, const QSizeF& laidOutAt, const QStringList& log,
                                  const Request& request)
{
    QTextDocument* old = m_view->m_document;
    QTextEdit* edit = m_view->ui->textEdit;
    doc->setParent(m_view);
    auto* html = qobject_cast<CTavHtmlDocument*>(doc);
    if (html)
        html->adoptGuiThread();
    // The window's one document, filled again, would have stayed attached.
    const bool carryToEnd = old && edit->document() == old;
    tavAttachDocument(edit, doc, carryToEnd, laidOutAt);
    m_view->m_document = doc;
    if (old)
        dispose(old);
    for (const QString& line : log)
        m_view->LogFile(2, request.logSource, line);
    if (html) {
        for (const QString& line : html->takeHeldLog())
            m_view->LogFile(2, QString::fromLatin1(kResourceLogSource), line);
    }
    emit documentShown();
}

void CTavDocumentPreparer::dispose(QTextDocument* doc)
{
    if (!doc)
        return;
    if (auto* html = qobject_cast<CTavHtmlDocument*>(doc))
        html->releaseResources();
    CTavPrepareWorker* worker = CTavPrepareWorker::pick();
    std::function<void()> task = [doc] {
        // Moving brought the document's timers here as posted events;
        // taken first, its timers stop cleanly when it is deleted. (Run
        // in place of a worker, it leaves the caller's events alone.)
        if (qobject_cast<CTavPrepareWorker*>(QThread::currentThread()))
            QCoreApplication::sendPostedEvents();
        delete doc;
    };
    doc->setParent(nullptr);
    doc->moveToThread(worker);
    worker->post(std::move(task));
}

void CTavDocumentPreparer::waitForWorkers()
{
    CTavPrepareWorker::drainAll();
}

void CTavDocumentPreparer::run(const std::shared_ptr<Job>& job)
{
    const Request& request = job->request;
    CTavHtmlDocument* doc = nullptr;
    QSizeF laidOutAt;
    QStringList log;
    QStringList faults;
    try {
        CTavHtmlBounds::Figures figures;
        const QString shown = CTavHtmlBounds::bounded(request.html, &figures);
        if (!request.logSource.isEmpty()) {
            for (const QString& excess : CTavHtmlBounds::excesses(figures))
                log.append(QStringLiteral("Документ %1: %2").arg(request.name, excess));
        }
        if (!job->abandon) {
            doc = new CTavHtmlDocument;
            // Without a page size nothing is laid out while it is filled.
            doc->setPageSize(QSizeF(0, 0));
            doc->setDefaultFont(request.font);
            doc->setDefaultTextOption(request.option);
            const bool kept = request.layOut && CTavKeptLayout::install(doc);
            doc->setHtml(shown);
            if (kept && !job->abandon) {
                // As the view will set it; then laid out completely.
                const QSizeF pageSize(request.pageWidth, -1);
                doc->setPageSize(pageSize);
                doc->documentLayout()->documentSize();
                CTavKeptLayout::releaseFontEngines(doc);
                laidOutAt = pageSize;
            }
        }
    } catch (const std::bad_alloc&) {
        faults.append(QStringLiteral("Исключение: out of memory"));
    } catch (const std::exception& e) {
        faults.append(QStringLiteral("Исключение: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        faults.append(QStringLiteral("Исключение: unknown exception"));
    }
    if (doc && !faults.isEmpty()) {
        delete doc;
        doc = nullptr;
    }

    std::unique_lock<std::mutex> lock(job->mutex);
    job->faults = faults;
    if (doc && job->owner && !job->cancelled) {
        doc->moveToThread(job->owner->thread());
        job->doc = doc;
        job->laidOutAt = laidOutAt;
        job->log = log;
        doc = nullptr;
    }
    if (job->owner)
        QMetaObject::invokeMethod(job->owner, "slot_jobEnded", Qt::QueuedConnection);
    lock.unlock();
    delete doc;
}
