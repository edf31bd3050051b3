#include "CTavPrintPages.h"

#include "CTavPrepareWorker.h"
#include "CTavPrintSnapshot.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>

#ifdef TAV_PREVIEW_PAGES_QT_VERSION
#include <private/qprinter_p.h>
#endif

#include <atomic>
#include <vector>
#include <limits>
#include <mutex>

// The copy, the worker's from the first build on.
struct CTavPrintPages::Copy {
    CTavPrintSnapshot* doc = nullptr;
    QString text;   // to fill it from, on the worker, at the first build
    // The worker's: the geometry the copy is laid out at, and its pages.
    bool laidOut = false;
    Geometry geometry;
    CTavPrintSnapshot::Pages pages;
};

// One printing on a real printer: the worker paints on the printer (the
// GUI thread does not touch it meanwhile) once it is laid out.
struct CTavPrintPages::Job {
    Geometry geometry;
    QPrinter* printer = nullptr;
    int from = 0;
    int to = 0;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    int count = -1;          // pages to print, once laid out
    int done = 0;
    bool printing = false;   // the worker has the printer
    bool ended = false;
    bool failed = false;
};

// One geometry's pages; the worker writes them under the lock, the GUI
// thread reads them there.
struct CTavPrintPages::Build {
    Geometry geometry;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    int count = -1;   // once laid out
    bool ended = false;
    bool failed = false;
    QVector<QPicture> pages;
};

CTavPrintPages::CTavPrintPages(const QTextDocument* shown, const QString& text, QObject* parent)
    : QObject(parent)
    , m_copy(std::make_shared<Copy>())
{
    m_copy->text = text;
    m_copy->doc = new CTavPrintSnapshot(
        shown, text.isEmpty() ? CTavPrintSnapshot::CopyContent : CTavPrintSnapshot::SettingsOnly);
}

CTavPrintPages::~CTavPrintPages()
{
    if (m_build)
        m_build->cancel = true;
    if (!m_worker) {
        delete m_copy->doc;
        return;
    }
    // After the last build made of it, where it was laid out.
    std::shared_ptr<Copy> copy = m_copy;
    m_worker->post([copy] {
        delete copy->doc;
        copy->doc = nullptr;
    });
}

bool CTavPrintPages::feedsPreviewWhole()
{
#ifdef TAV_PREVIEW_PAGES_QT_VERSION
    return qstrcmp(qVersion(), TAV_PREVIEW_PAGES_QT_VERSION) == 0;
#else
    return false;
#endif
}

bool CTavPrintPages::isPreview(QPrinter* printer)
{
    return printer->paintEngine() && printer->paintEngine()->type() == QPaintEngine::Picture;
}

std::shared_ptr<CTavPrintPages::Build> CTavPrintPages::start(const Geometry& geometry)
{
    auto build = std::make_shared<Build>();
    build->geometry = geometry;
    std::shared_ptr<Copy> copy = m_copy;
    worker()->post([copy, build] { make(copy, build); });
    return build;
}

CTavPrepareWorker* CTavPrintPages::worker()
{
    // The copy crosses once, with its first task.
    if (!m_worker) {
        m_worker = CTavPrepareWorker::pick();
        m_copy->doc->moveToThread(m_worker);
    }
    return m_worker;
}

void CTavPrintPages::layOut(Copy& copy, const Geometry& geometry, CTavPageCullDevice* device)
{
    if (!copy.text.isEmpty()) {
        copy.doc->fill(copy.text);
        copy.text.clear();
        copy.laidOut = false;
    }
    if (copy.laidOut && copy.geometry == geometry) {
        copy.doc->documentLayout()->setPaintDevice(device);
        return;
    }
    copy.laidOut = false;
    copy.pages = copy.doc->layOut(device, geometry.body);
    copy.geometry = geometry;
    copy.laidOut = true;
}

namespace {

// Runs work(device) on a worker with a device that measures as the printer
// does (its page body and metrics), for the copy doc; the layout lets go
// of the device after it, whatever happens. Then task (a build or a
// printing) ends under its lock: failed when anything was thrown.
template <typename Task, typename Work>
void onCopyDevice(CTavPrintSnapshot* doc, const QSizeF& body, const CTavPageCullDevice::Metrics& metrics, Task& task,
                  Work work) noexcept
{
    bool failed = false;
    try {
        CTavPageCullDevice device(nullptr, QRectF(QPointF(), body), metrics);
        try {
            work(&device);
        } catch (...) {
            failed = true;
        }
        // The layout keeps no pointer to the device past it.
        doc->documentLayout()->setPaintDevice(nullptr);
    } catch (...) {
        failed = true;
    }
    std::unique_lock<std::mutex> lock(task.mutex);
    task.failed = failed;
    task.ended = true;
}

// The progress of pages being made: done of count once the layout has
// told count (label holds %1 for it); busy until then.
void showPages(QProgressDialog* dialog, int count, int done, const QString& label)
{
    if (count < 0)
        return;
    if (dialog->maximum() != count) {
        dialog->setMaximum(count);
        dialog->setLabelText(label.arg(count));
    }
    if (dialog->value() != done)
        dialog->setValue(done);
}

} // namespace

void CTavPrintPages::make(std::shared_ptr<Copy> copy, std::shared_ptr<Build> build) noexcept
{
    CTavPrintSnapshot* doc = copy->doc;
    onCopyDevice(doc, build->geometry.body, build->geometry.metrics, *build, [&](CTavPageCullDevice* device) {
        if (build->cancel)
            return;
        // Measured as the printer measures; each page then recorded on a
        // picture of its own through the same device.
        layOut(*copy, build->geometry, device);
        const CTavPrintSnapshot::Pages pages = copy->pages;
        {
            std::unique_lock<std::mutex> lock(build->mutex);
            build->count = pages.count;
            build->pages.reserve(pages.count);
        }
        // A band of pages a pass: a table's frame is walked for every
        // page it spans on each pass (10 ms a page at 50,000 rows).
        for (int first = 1; first <= pages.count && !build->cancel; first += kBandPages) {
            const int count = qMin(kBandPages, pages.count - first + 1);
            std::vector<QPicture> pictures(count);
            std::vector<std::unique_ptr<QPainter>> painters;
            QVector<QPainter*> targets;
            for (QPicture& picture : pictures) {
                painters.emplace_back(new QPainter(&picture));
                targets.append(painters.back().get());
            }
            doc->drawPages(targets, device, pages, first);
            device->setTarget(nullptr);
            for (auto& painter : painters)
                painter->end();
            std::unique_lock<std::mutex> lock(build->mutex);
            for (const QPicture& picture : pictures)
                build->pages.append(picture);
        }
    });
}

void CTavPrintPages::printOn(std::shared_ptr<Copy> copy, std::shared_ptr<Job> job) noexcept
{
    CTavPrintSnapshot* doc = copy->doc;
    onCopyDevice(doc, job->geometry.body, job->geometry.metrics, *job, [&](CTavPageCullDevice* device) {
        if (!job->cancel)
            layOut(*copy, job->geometry, device);
        const CTavPrintSnapshot::Pages pages = copy->pages;
        int from = job->from;
        int to = job->to;
        if (from == 0 && to == 0) {
            from = 1;
            to = pages.count;
        }
        from = qMax(1, from);
        to = qMin(pages.count, to);
        bool print = false;
        {
            std::unique_lock<std::mutex> lock(job->mutex);
            job->count = qMax(0, to - from + 1);
            print = !job->cancel && copy->laidOut && to >= from;
            job->printing = print;
        }
        if (!print)
            return;
        // As CTavPrintSnapshot::print paints, on the printer itself.
        QPainter target(job->printer);
        if (!target.isActive())
            return;
        CTavPageCullDevice cull(&target, pages.body);
        for (int page = from;; ++page) {
            if (job->cancel) {
                job->printer->abort();
                break;
            }
            doc->drawPage(&target, &cull, pages, page);
            {
                std::unique_lock<std::mutex> lock(job->mutex);
                ++job->done;
            }
            if (page == to || !job->printer->newPage())
                break;
        }
        target.end();
    });
}

bool CTavPrintPages::print(QPrinter* printer, const Geometry& geometry, QWidget* parent)
{
    auto job = std::make_shared<Job>();
    job->geometry = geometry;
    job->printer = printer;
    job->from = printer->fromPage();
    job->to = printer->toPage();
    std::shared_ptr<Copy> copy = m_copy;
    worker()->post([copy, job] { printOn(copy, job); });

    auto ended = [&] {
        std::unique_lock<std::mutex> lock(job->mutex);
        return job->ended;
    };
    std::unique_ptr<QProgressDialog> dialog(progress(parent, QStringLiteral("Разметка документа для печати…"), 0));
    bool finished = turn(dialog.get(), 20, [&] {
        int count = -1;
        int done = 0;
        {
            std::unique_lock<std::mutex> lock(job->mutex);
            count = job->count;
            done = job->done;
        }
        showPages(dialog.get(), count, done, QStringLiteral("Печать страниц (всего: %1)"));
        return ended();
    });
    if (!finished) {
        // A worker that has the printer stops at its next page; until then
        // the printer (the dialog's) stays its own.
        bool printing = false;
        {
            std::unique_lock<std::mutex> lock(job->mutex);
            job->cancel = true;
            printing = job->printing && !job->ended;
        }
        if (printing) {
            std::unique_ptr<QProgressDialog> stopping(progress(parent, QStringLiteral("Печать прерывается…"), 0));
            stopping->setCancelButton(nullptr);
            turn(stopping.get(), 10, ended);
        }
        return false;
    }
    std::unique_lock<std::mutex> lock(job->mutex);
    return !job->failed;
}

bool CTavPrintPages::turn(QProgressDialog* dialog, int interval, std::function<bool()> step)
{
    if (step())
        return true;
    QEventLoop loop;
    QTimer timer;
    m_loop = &loop;
    m_dialog = dialog;
    m_step = std::move(step);
    m_cancelled = false;
    m_turns.start();
    connect(dialog, SIGNAL(canceled()), &loop, SLOT(quit()));
    connect(&timer, SIGNAL(timeout()), this, SLOT(slot_turn()));
    timer.start(interval);
    loop.exec();
    timer.stop();
    m_loop = nullptr;
    m_dialog = nullptr;
    m_step = nullptr;
    return !m_cancelled && !dialog->wasCanceled();
}

void CTavPrintPages::slot_turn()
{
    if (!m_loop)
        return;
    if (m_dialog->wasCanceled()) {
        m_cancelled = true;
        m_loop->quit();
        return;
    }
    if (!m_dialog->isVisible() && m_turns.elapsed() >= kProgressDelayMs)
        m_dialog->show();
    if (m_step() && m_loop)
        m_loop->quit();
}

QProgressDialog* CTavPrintPages::progress(QWidget* parent, const QString& label, int maximum)
{
    auto* dialog = new QProgressDialog(label, QStringLiteral("Отмена"), 0, maximum, parent);
    dialog->setObjectName(QStringLiteral("tavPrintProgress"));
    dialog->setWindowTitle(QStringLiteral("Печать"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Shown by the waiter after kProgressDelayMs, not by a guess of its own.
    dialog->setMinimumDuration(std::numeric_limits<int>::max());
    dialog->setValue(0);
    return dialog;
}

bool CTavPrintPages::wait(const std::shared_ptr<Build>& build, QWidget* parent)
{
    {
        std::unique_lock<std::mutex> lock(build->mutex);
        if (build->ended)
            return !build->failed && !build->cancel;
    }
    // Busy until the layout tells how many pages there are.
    std::unique_ptr<QProgressDialog> dialog(progress(parent, QStringLiteral("Разметка документа для печати…"), 0));
    const bool finished = turn(dialog.get(), 20, [&] {
        int count = -1;
        int done = 0;
        bool ended = false;
        {
            std::unique_lock<std::mutex> lock(build->mutex);
            count = build->count;
            done = build->pages.size();
            ended = build->ended;
        }
        showPages(dialog.get(), count, done, QStringLiteral("Подготовка страниц к печати (всего: %1)"));
        return ended;
    });
    if (!finished)
        build->cancel = true;
    std::unique_lock<std::mutex> lock(build->mutex);
    return finished && build->ended && !build->failed && !build->cancel;
}

bool CTavPrintPages::paint(QPrinter* printer, QWidget* parent)
{
    if (!printer)
        return false;
    // As QTextDocument::print does for a document without pages of its own.
    CTavPrintSnapshot::setDefaultMargins(printer);
    Geometry geometry;
    geometry.metrics = CTavPageCullDevice::metricsOf(printer);
    geometry.body = QSizeF(printer->width(), printer->height());
    if (!isPreview(printer))
        return print(printer, geometry, parent);
    if (!m_build || !(m_build->geometry == geometry))
        m_build = start(geometry);
    if (!wait(m_build, parent)) {
        // Made anew when asked again.
        m_build.reset();
        return false;
    }
    QVector<QPicture> pages;
    {
        std::unique_lock<std::mutex> lock(m_build->mutex);
        pages = m_build->pages;
    }
    int from = printer->fromPage();
    int to = printer->toPage();
    if (from == 0 && to == 0) {
        from = 1;
        to = pages.size();
    }
    from = qMax(1, from);
    to = qMin(pages.size(), to);
    if (to < from)
        return true;
    // A slice a turn only while the preview's scene has no pages: once it
    // has, they are the pictures its printer let go when the painter
    // began, and a turn could paint them.
    bool sliced = false;
    if (parent) {
        const auto* shown = parent->findChild<QPrintPreviewWidget*>();
        sliced = shown && shown->pageCount() == 0;
    }
    if (feedsPreviewWhole())
        return feedPreview(printer, pages, from, to, sliced ? parent : nullptr);
    return play(printer, pages, from, to, sliced ? parent : nullptr);
}

bool CTavPrintPages::feedPreview(QPrinter* printer, const QVector<QPicture>& pages, int from, int to, QWidget* parent)
{
#ifdef TAV_PREVIEW_PAGES_QT_VERSION
    // The preview's recording printer gets as many empty pages (a slice a
    // turn with parent: 5 us a page), then each becomes the one recorded
    // on the worker (a picture shares its data).
    QPainter target(printer);
    if (!target.isActive())
        return false;
    int page = from;
    auto slice = [&] {
        QElapsedTimer clock;
        clock.start();
        while (page < to) {
            printer->newPage();
            ++page;
            if (parent && clock.elapsed() >= kSliceMs)
                break;
        }
        return page >= to;
    };
    if (!parent) {
        slice();
    } else {
        std::unique_ptr<QProgressDialog> dialog(progress(
            parent, QStringLiteral("Подготовка предпросмотра (всего страниц: %1)").arg(to - from + 1), to - from));
        const bool finished = turn(dialog.get(), 0, [&] {
            const bool done = slice();
            dialog->setValue(page - from);
            return done;
        });
        if (!finished) {
            printer->abort();
            return false;
        }
    }
    target.end();
    const QList<const QPicture*> recorded = QPrinterPrivate::get(printer)->previewPages();
    if (recorded.size() != to - from + 1)
        return false;
    for (int i = 0; i < recorded.size(); ++i)
        *const_cast<QPicture*>(recorded.at(i)) = pages.at(from - 1 + i);
    return true;
#else
    Q_UNUSED(printer)
    Q_UNUSED(pages)
    Q_UNUSED(from)
    Q_UNUSED(to)
    Q_UNUSED(parent)
    return false;
#endif
}

bool CTavPrintPages::play(QPrinter* printer, const QVector<QPicture>& pages, int from, int to, QWidget* parent)
{
    QPainter target(printer);
    if (!target.isActive())
        return false;
    int page = from;
    // A slice of pages a turn, with the progress over parent; without
    // parent in one go.
    auto slice = [&] {
        QElapsedTimer clock;
        clock.start();
        while (page <= to) {
            target.drawPicture(0, 0, pages.at(page - 1));
            if (page == to || !printer->newPage()) {
                page = to + 1;
                break;
            }
            ++page;
            if (parent && clock.elapsed() >= kSliceMs)
                break;
        }
        return page > to;
    };
    if (!parent) {
        slice();
        return true;
    }
    std::unique_ptr<QProgressDialog> dialog(
        progress(parent, QStringLiteral("Подготовка предпросмотра (всего страниц: %1)").arg(to - from + 1), to - from + 1));
    const bool finished = turn(dialog.get(), 0, [&] {
        const bool done = slice();
        dialog->setValue(page - from);
        return done;
    });
    if (!finished) {
        printer->abort();
        return false;
    }
    return true;
}
