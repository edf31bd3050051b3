#include "CTavDocumentPreparer.h"

#include "CTavDocumentSign.h"
#include "CTavEarlyScreen.h"
#include "CTavHtmlBounds.h"
#include "CTavHtmlDocument.h"
#include "CTavKeptLayout.h"
#include "CTavLayoutDevice.h"
#include "CTavPrepareWorker.h"
#include "LinkQTextEdit.h"
#include "TavGuard.h"
#include "TavEarlyScreen.h"
#include "TavShowHtml.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTextBlock>
#include <QTimer>

#include <atomic>
#include <exception>
#include <mutex>
#include <new>

#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const char kResourceLogSource[] = "CTavHtmlDocument::loadResource";
const char kRunSource[] = "CTavDocumentPreparer::run";

// How long a load's start mark waits for its show().
const qint64 kLoadMarkMs = 10000;

std::atomic<int> g_parses{0};

// Where a preparation is, for the busy sign.
enum Step { Queued, Bounding, Parsing, LayingOut };

QString stepText(int step)
{
    switch (step) {
    case Bounding:
        return QStringLiteral("Подготовка документа: проверка…");
    case Parsing:
        return QStringLiteral("Подготовка документа: разбор…");
    case LayingOut:
        return QStringLiteral("Подготовка документа: раскладка…");
    default:
        return QStringLiteral("Подготовка документа: в очереди…");
    }
}

// The head of a long text laid out for its first screen: from this many
// characters up to four times as many; a head that does not fill the
// screen is taken once more, eight times as long.
const int kEarlyHeadChars = 16 * 1024;
const int kEarlyHeadSpan = 4;
const int kEarlyHeadGrowth = 8;

// On a worker: the first screen of html (bounded) at width, drawn as the
// view will paint it; null when the text has no short head that fills it.
QImage earlyPicture(const QString& html, const QFont& font, const QTextOption& option, int width,
                    const QSize& viewport, qreal dpr, const QPalette& palette, CTavLayoutDevice* device)
{
    int least = kEarlyHeadChars;
    for (int attempt = 0; attempt < 2 && !CTavPrepareWorker::closing(); ++attempt, least *= kEarlyHeadGrowth) {
        const int cut = tavEarlyCut(html, least, least * kEarlyHeadSpan);
        if (cut <= 0)
            return QImage();
        CTavHtmlDocument head;
        head.setPageSize(QSizeF(0, 0));
        head.setDefaultFont(font);
        head.setDefaultTextOption(option);
        head.documentLayout()->setPaintDevice(device);
        head.setHtml(html.left(cut));
        head.setPageSize(QSizeF(width, -1));
        const QSizeF size = head.documentLayout()->documentSize();
        QImage picture;
        // Wider than the view: not the screen it will have.
        if (size.width() <= width && size.height() >= viewport.height())
            picture = tavEarlyPicture(&head, viewport, dpr, palette);
        head.documentLayout()->setPaintDevice(nullptr);
        if (!picture.isNull() || size.width() > width)
            return picture;
    }
    return QImage();
}

QString faultText(const char* what)
{
    return QStringLiteral("Исключение: %1").arg(QString::fromLocal8Bit(what));
}

} // namespace

struct CTavDocumentPreparer::Job {
    Request request;                       // set before it is queued, then only read
    std::atomic<bool> abandon{false};      // checked between the steps

    std::mutex mutex;                      // guards what follows
    CTavDocumentPreparer* owner = nullptr; // null once the owner is gone
    int wakeFd = -1;                       // the owner's wake-up, while there is an owner
    int targetWidth = 0;                   // the view's layout width now (resizes meanwhile)
    QSize viewport;                        // and its viewport's size (the first screen's)
    std::atomic<int> step{0};              // where the worker is: Step
    bool ended = false;                    // the worker is done with it
    bool cancelled = false;
    CTavHtmlDocument* doc = nullptr;       // the result, moved to the owner's thread
    QSizeF laidOutAt;
    qint64 layoutNs = 0;                   // what laying it out cost
    QStringList log;                       // the log lines of the preparation
    QStringList faults;                    // exceptions: the request failed
    QImage early;                          // the first screen, until the owner takes it
    int earlyWidth = 0;                    // the layout width it was made at
};

CTavDocumentPreparer::CTavDocumentPreparer(LinkQTextEdit* view, LogFn log, ShownFn shown, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_log(std::move(log))
    , m_onShown(std::move(shown))
{
    qRegisterMetaType<CTavDocumentPreparer::Outcome>();
    setObjectName(QStringLiteral("documentPreparer"));
    m_view->viewport()->installEventFilter(this);
    // The worker wakes the GUI thread through a descriptor of its own rather
    // than the toolkit's posted events: the hand-over is then ordered by
    // the job's lock and a write the GUI thread reads, which a thread
    // checker follows too (the toolkit's own locks it cannot see).
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd >= 0) {
        m_wake = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
        connect(m_wake, SIGNAL(activated(int)), this, SLOT(slot_jobEnded()));
    }
    m_early = new CTavEarlyScreen(m_view);
    m_sign = new CTavDocumentSign(m_view);
    m_busyTimer = new QTimer(this);
    m_busyTimer->setInterval(kBusyDelayMs);
    connect(m_busyTimer, SIGNAL(timeout()), this, SLOT(slot_busyTick()));
}

CTavDocumentPreparer::~CTavDocumentPreparer()
{
    // The window is going: nothing more is told. A document that has come
    // over but was not attached yet is this thread's, and goes here; one
    // still on its worker is deleted there. The shown one is the window's.
    m_next.reset();
    orphanRunning();
    // No worker writes the descriptor any more (owner is null under the lock).
    delete m_wake;
    m_wake = nullptr;
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void CTavDocumentPreparer::log(const QString& source, const QString& text) const
{
    if (m_log)
        m_log(2, source, text);
}

CTavDocumentPreparer::Request CTavDocumentPreparer::makeRequest(const QString& html, const QString& name,
                                                                const QString& logSource) const
{
    Request request;
    request.html = html;
    request.name = name;
    request.logSource = logSource;
    // What the one document of the window would have had: its own default
    // font (with the zoom the operator chose), and the view's text option.
    request.font = m_shown ? m_shown->defaultFont() : QFont();
    request.option = m_view->document()->defaultTextOption();
    request.pageWidth = tavLayoutWidth(m_view);
    request.layOut = CTavKeptLayout::available();
    request.dpiX = CTavKeptLayout::defaultDpiX();
    request.dpiY = CTavKeptLayout::defaultDpiY();
    if (request.layOut && html.size() >= kEarlyScreenMinChars) {
        request.early = true;
        request.viewport = m_view->viewport()->size();
        request.dpr = m_view->viewport()->devicePixelRatioF();
        request.palette = m_view->palette();
    }
    return request;
}

void CTavDocumentPreparer::show(const QString& html, const QString& name, const QString& logSource)
{
    // The loads bound what they hand over by its bytes; a caller that does
    // not is refused here, before a worker spends anything on it.
    if (html.size() > kMaxDocumentBytes) {
        m_loadStart.invalidate();
        log(logSource.isEmpty() ? QString::fromLatin1(kRunSource) : logSource,
            QStringLiteral("Документ %1 больше %2 символов: не показан, показан прежний документ")
                .arg(name)
                .arg(kMaxDocumentBytes));
        settle(Refused);
        return;
    }
    const Request request = makeRequest(html, name, logSource);
    // A relayout of the shown document is of no use once another comes.
    if (runningIsRelayout())
        orphanRunning();
    // A newer version of the document being prepared waits for it: the
    // running one is shown (it is newer than what is on screen) and then
    // only the newest after it, so that a stream of updates faster than a
    // preparation still shows a version every preparation. Another document
    // drops the running one at its next step.
    int superseded = 0;
    if (m_running) {
        bool live = false;
        bool sameDocument = false;
        {
            std::unique_lock<std::mutex> lock(m_running->mutex);
            live = !m_running->cancelled;
            sameDocument = live && !name.isEmpty() && m_running->request.name == name;
        }
        if (live && !sameDocument) {
            abandonRunning();
            ++superseded;
        }
        if (m_next)
            ++superseded;
        m_next.reset(new Request(request));
    } else {
        start(request);
    }
    watchBusy();
    for (int i = 0; i < superseded; ++i)
        settle(Superseded);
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
    // operator may resize it meanwhile: the worker lays the document out
    // again at the new width before it hands it over (the parse stays).
    if (event->type() == QEvent::Resize && m_running && m_running->request.layOut && !runningIsRelayout()) {
        tavGuardLog(m_log, "CTavDocumentPreparer::eventFilter", [&] {
            const int width = tavCurrentLayoutWidth(m_view);
            std::unique_lock<std::mutex> lock(m_running->mutex);
            if (!m_running->cancelled && !m_running->ended) {
                m_running->targetWidth = width;
                m_running->viewport = m_view->viewport()->size();
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

void CTavDocumentPreparer::cancel()
{
    if (runningIsRelayout())
        orphanRunning();
    int superseded = m_next ? 1 : 0;
    m_next.reset();
    if (m_running) {
        std::unique_lock<std::mutex> lock(m_running->mutex);
        if (!m_running->cancelled)
            ++superseded;
    }
    abandonRunning();
    for (int i = 0; i < superseded; ++i)
        settle(Superseded);
}

void CTavDocumentPreparer::clear()
{
    // A document still being prepared would come back after the clear.
    cancel();
    if (m_shown)
        CTavKeptLayout::stopDeferring(m_shown);
    m_shownHtml.clear();
    m_shownName.clear();
    m_view->clear();
    if (m_shown)
        m_shown->clear();
    m_view->endGesture();
    // Nothing is shown that could be old.
    m_shownAt = QTime();
    m_stale.clear();
    m_notOpened.clear();
    refreshNote();
}

void CTavDocumentPreparer::abandonRunning()
{
    if (!m_running)
        return;
    dropEarlyScreen();
    std::unique_lock<std::mutex> lock(m_running->mutex);
    m_running->abandon = true;
    m_running->cancelled = true;
}

bool CTavDocumentPreparer::runningIsRelayout() const
{
    return m_running && m_running->request.relayout;
}

void CTavDocumentPreparer::orphanRunning()
{
    if (!m_running)
        return;
    if (!m_running->request.relayout)
        dropEarlyScreen();
    CTavHtmlDocument* doc = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_running->mutex);
        m_running->abandon = true;
        m_running->cancelled = true;
        m_running->owner = nullptr;
        m_running->wakeFd = -1;
        // Handed over already, not seen yet: this thread's now.
        doc = m_running->doc;
        m_running->doc = nullptr;
    }
    m_running.reset();
    delete doc;
}

bool CTavDocumentPreparer::isPending() const
{
    if (m_next)
        return true;
    if (!m_running || runningIsRelayout())
        return false;
    std::unique_lock<std::mutex> lock(m_running->mutex);
    return !m_running->cancelled;
}

void CTavDocumentPreparer::loadStarting()
{
    m_loadStart.start();
}

void CTavDocumentPreparer::watchBusy()
{
    if (m_busyTimer->isActive())
        return;
    // The fetch before show() counts: the sign comes kBusyDelayMs after
    // the load began, not after its text arrived.
    // A mark left by a load that failed before it came here is old by
    // then and not taken.
    int first = kBusyDelayMs;
    if (m_loadStart.isValid() && m_loadStart.elapsed() < kLoadMarkMs)
        first = int(qBound<qint64>(0, kBusyDelayMs - m_loadStart.elapsed(), kBusyDelayMs));
    m_loadStart.invalidate();
    m_busyTimer->start(first);
}

void CTavDocumentPreparer::endBusy()
{
    m_busyTimer->stop();
    if (!m_busyShown)
        return;
    m_busyShown = false;
    m_sign->setBusy(QString());
    m_view->viewport()->setCursor(m_viewCursor);
}

void CTavDocumentPreparer::slot_busyTick()
{
    tavGuardLog(m_log, "CTavDocumentPreparer::slot_busyTick", [&] {
        m_busyTimer->setInterval(kBusyDelayMs);
        if (!isPending()) {
            endBusy();
            return;
        }
        int step = Queued;
        if (m_running) {
            std::unique_lock<std::mutex> lock(m_running->mutex);
            if (!m_running->cancelled)
                step = m_running->step;
        }
        if (!m_busyShown) {
            m_busyShown = true;
            m_viewCursor = m_view->viewport()->cursor();
            m_view->viewport()->setCursor(Qt::BusyCursor);
        }
        m_sign->setBusy(stepText(step));
    });
}

void CTavDocumentPreparer::markStale(const QString& why)
{
    m_stale = m_shownAt.isValid()
                  ? QStringLiteral("Показан отчёт от %1: обновление не показано (%2)")
                        .arg(m_shownAt.toString(QStringLiteral("HH:mm:ss")), why)
                  : QStringLiteral("Обновление не показано (%1)").arg(why);
    refreshNote();
}

void CTavDocumentPreparer::markNotOpened(const QString& text)
{
    m_notOpened = text;
    refreshNote();
}

void CTavDocumentPreparer::setNothingToFollow(bool nothing)
{
    m_nothingToFollow = nothing;
    refreshNote();
}

void CTavDocumentPreparer::refreshNote()
{
    QStringList lines;
    if (!m_stale.isEmpty())
        lines << m_stale;
    if (!m_notOpened.isEmpty())
        lines << m_notOpened;
    if (m_nothingToFollow)
        lines << QStringLiteral("Автообновление включено, но серверный документ не загружен: обновлять нечего");
    m_sign->setNote(lines.join(QLatin1Char('\n')));
}

void CTavDocumentPreparer::settle(Outcome outcome)
{
    m_lastOutcome = outcome;
    if (!isPending())
        endBusy();
    // What a receiver throws stays here: it would otherwise leave through
    // the event loop.
    tavGuardLog(m_log, "CTavDocumentPreparer::settled", [&] { emit settled(outcome); });
}

void CTavDocumentPreparer::start(const Request& request)
{
    auto job = std::make_shared<Job>();
    job->request = request;
    job->owner = this;
    job->wakeFd = m_wakeFd;
    job->targetWidth = request.pageWidth;
    job->viewport = request.viewport;
    // Running only once it is queued: a failure to queue leaves nothing
    // pending. The worker's reference goes with the task (see run).
    std::shared_ptr<Job> queued = job;
    CTavPrepareWorker::pick()->post([queued]() mutable { run(std::move(queued)); });
    m_running = job;
}

void CTavDocumentPreparer::slot_jobEnded()
{
    if (m_wakeFd >= 0) {
        uint64_t count = 0;
        while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
    const std::shared_ptr<Job> job = m_running;
    if (!job)
        return;
    CTavHtmlDocument* doc = nullptr;
    bool cancelled = false;
    QSizeF laidOutAt;
    qint64 layoutNs = 0;
    QStringList lines;
    QStringList faults;
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        if (!job->ended) {
            // Still running: its first screen may have come.
            QImage picture;
            int width = 0;
            if (!job->early.isNull() && !job->cancelled) {
                picture = job->early;
                width = job->earlyWidth;
                job->early = QImage();
            }
            lock.unlock();
            if (!picture.isNull())
                tavGuardLog(m_log, "CTavDocumentPreparer::slot_jobEnded", [&] { showEarlyScreen(picture, width); });
            return;
        }
        job->early = QImage();   // came too late to be shown
        doc = job->doc;
        job->doc = nullptr;
        cancelled = job->cancelled;
        laidOutAt = job->laidOutAt;
        layoutNs = job->layoutNs;
        lines.swap(job->log);
        faults.swap(job->faults);
    }
    m_running.reset();
    if (job->request.relayout) {
        // Not a request of anybody's: nothing is settled. A fault leaves
        // the shown document as it is, laid out again here.
        tavGuardLog(m_log, "CTavDocumentPreparer::slot_jobEnded", [&] {
            QTextDocument* made = doc;
            doc = nullptr;
            if (cancelled || !faults.isEmpty() || !made) {
                delete made;
                made = nullptr;
            }
            if (made)
                endRelayout(job->request, made, laidOutAt, layoutNs);
            else if (job->request.relayoutFor == m_shown && m_shown && CTavKeptLayout::isDeferring(m_shown))
                QMetaObject::invokeMethod(this, "slot_relayout", Qt::QueuedConnection);
        });
        delete doc;
        return;
    }
    // From here on the request ends, whatever is thrown: settled() and the
    // next request are owed in any case.
    bool shown = false;
    bool restarted = false;        // the same request goes on, from the text
    bool supersededByNext = false;
    QTextDocument* attaching = nullptr;
    try {
        const QString source = job->request.logSource.isEmpty() ? QString::fromLatin1(kRunSource)
                                                                : job->request.logSource;
        for (const QString& fault : qAsConst(faults))
            log(source, fault);
        if (doc && !cancelled && laidOutAt.width() > 0 && !job->request.again) {
            // Laid out for a width the view no longer has (resized after the
            // worker was done, before the filter saw it, or while hidden):
            // once more, from the text.
            const int width = tavLayoutWidth(m_view);
            if (width != int(laidOutAt.width())) {
                retire(doc);
                doc = nullptr;
                // A newer version queued behind it is prepared at the new
                // width anyway.
                if (m_next) {
                    supersededByNext = true;
                } else {
                    prepareAgain(job->request, width);
                    restarted = true;
                }
            }
        }
        if (doc && cancelled) {
            retire(doc);
            doc = nullptr;
        }
        if (doc) {
            attaching = doc;
            doc = nullptr;
            attach(attaching, laidOutAt, lines, job->request);
            shown = true;
            m_shownHtml = job->request.html;
            m_shownName = job->request.name;
            deferRelayouts(attaching, layoutNs);
        }
    } catch (const std::bad_alloc&) {
        log(QStringLiteral("CTavDocumentPreparer::slot_jobEnded"), faultText("out of memory"));
        shown = settleAttach(attaching);
    } catch (const std::exception& e) {
        log(QStringLiteral("CTavDocumentPreparer::slot_jobEnded"), faultText(e.what()));
        shown = settleAttach(attaching);
    } catch (...) {
        log(QStringLiteral("CTavDocumentPreparer::slot_jobEnded"), faultText("unknown exception"));
        shown = settleAttach(attaching);
    }
    delete doc;   // not handed to the view (an exception above)
    // Shown, or not to be: the picture of its first screen goes (in the
    // same turn as the attach, before any paint).
    dropEarlyScreen();

    // The next request starts before this one is told, so that a receiver
    // of settled() that asks for another finds the preparer as it stands.
    bool nextFailed = false;
    if (m_next) {
        try {
            // Queued behind the one that ended: at the view's width of now.
            Request next = *m_next;
            m_next.reset();
            if (next.layOut)
                next.pageWidth = tavLayoutWidth(m_view);
            start(next);
        } catch (...) {
            // Not even queued: that request ends here.
            m_next.reset();
            log(QString::fromLatin1(kRunSource), faultText("the preparation could not be queued"));
            nextFailed = true;
        }
    }
    // A superseded job was settled when it was superseded; one started
    // again for a new width goes on as the same request.
    if (!cancelled && !restarted)
        settle(shown ? Shown : supersededByNext ? Superseded : Failed);
    if (nextFailed)
        settle(Failed);
    // A relayout of the shown document asked for while a load ran.
    if (!m_running && m_shown && CTavKeptLayout::isDeferring(m_shown))
        QMetaObject::invokeMethod(this, "slot_relayout", Qt::QueuedConnection);
}

void CTavDocumentPreparer::showEarlyScreen(const QImage& picture, int width)
{
    // Only while it still is the screen the document will have: the view
    // of the same size, resolution and layout width.
    const QWidget* viewport = m_view->viewport();
    if (!m_early || !m_running || m_running->request.relayout || width != tavCurrentLayoutWidth(m_view)
        || picture.devicePixelRatio() != viewport->devicePixelRatioF()
        || picture.size() != viewport->size() * picture.devicePixelRatio())
        return;
    m_early->showPicture(picture);
    m_sign->raise();
}

void CTavDocumentPreparer::dropEarlyScreen()
{
    if (m_early)
        m_early->drop();
}

void CTavDocumentPreparer::deferRelayouts(QTextDocument* doc, qint64 layoutNs)
{
    QPointer<CTavDocumentPreparer> self(this);
    CTavKeptLayout::deferRelayouts(doc, layoutNs, [self] {
        // Inside the view's own change: only noted here.
        if (self)
            QMetaObject::invokeMethod(self, "slot_relayout", Qt::QueuedConnection);
    });
}

void CTavDocumentPreparer::slot_relayout()
{
    tavGuardLog(m_log, "CTavDocumentPreparer::slot_relayout", [&] {
        if (!m_shown || !CTavKeptLayout::isDeferring(m_shown) || m_view->document() != m_shown)
            return;
        const int width = int(m_shown->pageSize().width());
        if (runningIsRelayout()) {
            // The worker lays it out once more at the newest width.
            std::unique_lock<std::mutex> lock(m_running->mutex);
            if (!m_running->cancelled && !m_running->ended) {
                m_running->targetWidth = width;
                return;
            }
        }
        // A load under way is laid out at the view's width anyway; should it
        // not be shown, this comes again when it ends.
        if (m_running || m_next)
            return;
        Request request;
        request.html = m_shownHtml;
        request.name = m_shownName;
        request.font = m_shown->defaultFont();
        request.option = m_shown->defaultTextOption();
        request.pageWidth = width;
        request.layOut = true;
        request.dpiX = CTavKeptLayout::defaultDpiX();
        request.dpiY = CTavKeptLayout::defaultDpiY();
        request.relayout = true;
        request.relayoutFor = m_shown;
        start(request);
    });
}

void CTavDocumentPreparer::endRelayout(const Request& request, QTextDocument* doc, const QSizeF& laidOutAt,
                                       qint64 layoutNs)
{
    // Made for a document no longer shown, or one laid out here meanwhile
    // (an edit), or at a width the view has left since: not shown.
    const bool current = request.relayoutFor == m_shown && m_shown && m_view->document() == m_shown
                         && CTavKeptLayout::isDeferring(m_shown);
    if (!current || laidOutAt != m_shown->pageSize() || m_shown->defaultFont() != request.font) {
        delete doc;
        if (current)
            QMetaObject::invokeMethod(this, "slot_relayout", Qt::QueuedConnection);
        return;
    }
    doc->setParent(parent());
    if (auto* html = qobject_cast<CTavHtmlDocument*>(doc)) {
        html->adoptGuiThread();
        html->setLog(m_log);
        html->takeHeldLog();   // told when it was loaded
    }
    QTextDocument* old = m_shown;
    CTavKeptLayout::stopDeferring(old);
    tavSwapDocument(m_view, doc, laidOutAt);
    m_shown = doc;
    if (m_onShown)
        m_onShown(doc);
    m_view->endGesture();
    retire(old);
    deferRelayouts(doc, layoutNs);
}

void CTavDocumentPreparer::attach(QTextDocument* doc, const QSizeF& laidOutAt, const QStringList& lines,
                                  const Request& request)
{
    doc->setParent(parent());
    auto* html = qobject_cast<CTavHtmlDocument*>(doc);
    if (html) {
        html->adoptGuiThread();
        html->setLog(m_log);
    }
    // The window's one document, filled again, would have stayed attached.
    const bool carryToEnd = m_shown && m_view->document() == m_shown;
    tavAttachDocument(m_view, doc, carryToEnd, laidOutAt);
    adopt(doc);
    for (const QString& line : lines)
        log(request.logSource, line);
    if (html) {
        for (const QString& line : html->takeHeldLog())
            log(QString::fromLatin1(kResourceLogSource), line);
    }
}

bool CTavDocumentPreparer::settleAttach(QTextDocument* doc) noexcept
{
    // An attach cut short: the document counts as shown if the view took
    // it; otherwise it stays a child of the window, unused, until that goes.
    if (!doc || m_view->document() != doc)
        return false;
    if (m_shown != doc) {
        try {
            adopt(doc);
        } catch (...) {
            m_shown = doc;
        }
    }
    return true;
}

void CTavDocumentPreparer::adopt(QTextDocument* doc)
{
    // The view took doc: from here it is the shown one, whatever follows.
    // The gesture ends first, so that nothing keeps the old one however the
    // rest goes.
    QTextDocument* old = m_shown;
    m_shown = doc;
    if (m_onShown)
        m_onShown(doc);
    m_view->endGesture();
    if (old && old != doc)
        retire(old);
    m_shownAt = QTime::currentTime();
    if (!m_stale.isEmpty() || !m_notOpened.isEmpty()) {
        m_stale.clear();
        m_notOpened.clear();
        refreshNote();
    }
}

namespace {

// A slice of a retiring document's end per turn of the event loop.
const int kRetireSliceUs = 4000;

void retireSlice(QTextDocument* doc, QTextBlock from) noexcept
{
    try {
        const QTextBlock next = CTavKeptLayout::releaseBlockLayouts(doc, from, kRetireSliceUs);
        if (next.isValid()) {
            // The document is the timer's context: should the window go
            // first and the document with it, nothing is left to run.
            QTimer::singleShot(0, doc, [doc, next] { retireSlice(doc, next); });
            return;
        }
    } catch (...) {
        // Short of memory: the document goes in one piece.
    }
    doc->deleteLater();
}

} // namespace

void CTavDocumentPreparer::retire(QTextDocument* doc)
{
    // Nothing of the view refers to it any more (tavAttachDocument ended
    // the gesture on the new document); it goes on this thread, after what
    // the event loop still holds for it (a paint under way, posted events).
    // Its block layouts, most of what its end costs, go a slice a turn
    // first, where the toolkit allows it, so that no turn is held long.
    CTavKeptLayout::stopDeferring(doc);
    if (auto* html = qobject_cast<CTavHtmlDocument*>(doc))
        html->releaseResources();
    try {
        QTimer::singleShot(0, doc, [doc] { retireSlice(doc, doc->firstBlock()); });
    } catch (...) {
        doc->deleteLater();
    }
}

int CTavDocumentPreparer::parsesStarted()
{
    return g_parses;
}

void CTavDocumentPreparer::waitForWorkers()
{
    CTavPrepareWorker::drainAll();
}

void CTavDocumentPreparer::run(std::shared_ptr<Job> job) noexcept
{
    const Request& request = job->request;
    CTavHtmlDocument* doc = nullptr;
    QSizeF laidOutAt;
    QStringList lines;
    QStringList faults;
    // Outlives doc on every road out of here but the hand-over, where the
    // document no longer refers to it.
    CTavLayoutDevice device(qMax(1, request.dpiX), qMax(1, request.dpiY));
    // The application ends: what is still to be prepared is for nobody.
    const auto dropped = [&job] { return job->abandon || CTavPrepareWorker::closing(); };
    try {
        job->step = Bounding;
        CTavHtmlBounds::Figures figures;
        const QString shown = dropped() ? QString() : CTavHtmlBounds::bounded(request.html, &figures);
        if (!request.logSource.isEmpty()) {
            for (const QString& excess : CTavHtmlBounds::excesses(figures))
                lines.append(QStringLiteral("Документ %1: %2").arg(request.name, excess));
        }
        if (request.early && !dropped()) {
            // The first screen first, from the head of the text: what the
            // operator reads while the rest is prepared.
            // At the view's size of now: a host may size the window after
            // the launch asked for its document.
            int width = 0;
            QSize viewport;
            {
                std::unique_lock<std::mutex> lock(job->mutex);
                width = job->targetWidth;
                viewport = job->viewport;
            }
            QImage picture = earlyPicture(shown, request.font, request.option, width, viewport, request.dpr,
                                          request.palette, &device);
            if (!picture.isNull()) {
                std::unique_lock<std::mutex> lock(job->mutex);
                if (job->owner && !job->cancelled && job->targetWidth == width && job->viewport == viewport
                    && job->wakeFd >= 0) {
                    job->early = picture;
                    job->earlyWidth = width;
                    const uint64_t one = 1;
                    if (::write(job->wakeFd, &one, sizeof one) != ssize_t(sizeof one))
                        job->early = QImage();   // not told: not shown
                }
                picture = QImage();   // only the owner's reference is left
            }
        }
        if (!dropped()) {
            doc = new CTavHtmlDocument;
            // Without a page size nothing is laid out while it is filled.
            doc->setPageSize(QSizeF(0, 0));
            doc->setDefaultFont(request.font);
            doc->setDefaultTextOption(request.option);
            const bool kept = request.layOut && CTavKeptLayout::install(doc);
            // Laid out for the default resolution, as the view's layout
            // is without a device; asked per block, the device is where
            // the worker stops when the application ends.
            const bool onDevice = kept && request.dpiX > 0 && request.dpiY > 0;
            if (onDevice)
                doc->documentLayout()->setPaintDevice(&device);
            ++g_parses;
            job->step = Parsing;
            doc->setHtml(shown);
            job->step = LayingOut;
            // As the view will set it; then laid out completely, and again
            // while the view's width changes meanwhile (the parse stays).
            int width = request.pageWidth;
            qint64 layoutNs = 0;
            while (kept && !dropped()) {
                const QSizeF pageSize(width, -1);
                QElapsedTimer clock;
                clock.start();
                doc->setPageSize(pageSize);
                doc->documentLayout()->documentSize();
                layoutNs = clock.nsecsElapsed();
                laidOutAt = pageSize;
                std::unique_lock<std::mutex> lock(job->mutex);
                job->layoutNs = layoutNs;
                if (job->targetWidth == width)
                    break;
                width = job->targetWidth;
            }
            if (onDevice)
                doc->documentLayout()->setPaintDevice(nullptr);
            if (kept)
                CTavKeptLayout::releaseFontEngines(doc);
            // The layout reports its size from a zero timer of this
            // thread's. Still running when the document moves, it would be
            // registered again through an event posted into the GUI
            // thread's queue from here, beside that thread's own posting;
            // delivered here first, only the document crosses.
            QCoreApplication::processEvents();
        }
    } catch (const std::bad_alloc&) {
        faults.append(faultText("out of memory"));
    } catch (const std::exception& e) {
        faults.append(faultText(e.what()));
    } catch (...) {
        faults.append(faultText("unknown exception"));
    }
    if (doc && (dropped() || !faults.isEmpty())) {
        delete doc;
        doc = nullptr;
    }

    // Handed over, or deleted here where it was made; and the end told,
    // whatever fails on the way: a window left waiting for it would never
    // show another document.
    std::unique_lock<std::mutex> lock(job->mutex);
    job->ended = true;
    if (job->owner) {
        job->faults.swap(faults);
        if (doc && !job->cancelled) {
            job->laidOutAt = laidOutAt;
            job->log.swap(lines);
            doc->moveToThread(job->owner->thread());
            job->doc = doc;
            doc = nullptr;
        }
        bool told = false;
        if (job->wakeFd >= 0) {
            const uint64_t one = 1;
            told = ::write(job->wakeFd, &one, sizeof one) == ssize_t(sizeof one);
        }
        if (!told) {
            try {
                told = QMetaObject::invokeMethod(job->owner, "slot_jobEnded", Qt::QueuedConnection);
            } catch (...) {
            }
        }
        // The owner holds the job as long as it has not seen the end (its
        // own reference goes on its thread, with what the job holds, after
        // this lock); this one goes here, before the lock does.
        job.reset();
    }
    lock.unlock();
    delete doc;
    // Without an owner this may be the last reference: the job goes here.
    job.reset();
}
