// Print preview of a server report: from the print button to the first
// painted page of the preview, the GUI thread's longest stall meanwhile,
// and the process's peak memory, through the module and through the
// toolkit alone (QPrintPreviewDialog printing a document filled with the
// same HTML by QTextDocument::print). With --cancel the operator cancels
// 1 s after the click: the module's progress dialog, or the toolkit's
// preview closed (it has no cancel of its own), and the row tells how long
// the GUI thread took from then until the preview call returned.
//
// The stall is measured by a thread of its own that posts an event to the
// GUI thread every 5 ms of wall-clock time, whatever the GUI thread does;
// each is stamped when posted, and the longest wait until it is handled is
// the longest the GUI thread kept input waiting. The cancel is posted the
// same way, as real input would wait through a stall.
//
// Each measurement runs in a process of its own, since the peak (VmHWM) is
// the process's. Without arguments the program runs itself once for every
// road and size and prints a table; the toolkit's road at 50,000 rows is
// left out unless --all is given (minutes and many GiB). A row that does
// not complete (the report not shown, no first page, no pages, a time-out)
// fails the run: its process and the table's end non-zero.
//
//   bench_printpreview [--all] [--limit-gib N]
//   bench_printpreview --one module|bare ROWS [--text] [--cancel] [--limit-gib N]
//
// Reports: the table of bench_documents (8 columns, a key link per row),
// or with --text paragraphs of flowing text.

#include "BenchReports.h"
#include "BenchSupport.h"
#include "CTavViewHtml.h"
#include "ScriptedBackend.h"
#include "TavSettle.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <QTextDocument>
#include <QProgressDialog>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

namespace {

using bench::settle;

const int kShownTimeoutMs = 180000;
// The preview's first page, and one row's process.
const int kPreviewTimeoutMs = 15 * 60000;
const int kRowTimeoutMs = 20 * 60000;
// The operator's cancel, after the click.
const int kCancelAfterMs = 1000;

// Stamps the end of the first paint of a preview that has pages, then
// closes its dialog.
class FirstPreviewPaint : public QObject {
public:
    explicit FirstPreviewPaint(const QElapsedTimer* clock)
        : m_clock(clock)
    {
        qApp->installEventFilter(this);
    }
    qint64 paintedAt = -1;
    int pages = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_armed || !watched->isWidgetType())
            return false;
        for (QObject* o = watched; o; o = o->parent()) {
            auto* preview = qobject_cast<QPrintPreviewWidget*>(o);
            if (!preview)
                continue;
            if (preview->pageCount() == 0)
                return false;
            m_armed = true;
            pages = preview->pageCount();
            QTimer::singleShot(0, this, [this, preview] {
                paintedAt = m_clock->elapsed();
                if (auto* dialog = qobject_cast<QDialog*>(preview->window()))
                    dialog->reject();
            });
            return false;
        }
        return false;
    }

private:
    const QElapsedTimer* m_clock = nullptr;
    bool m_armed = false;
};

using Clock = std::chrono::steady_clock;

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// An event stamped when a thread posted it.
class StampedEvent : public QEvent {
public:
    static QEvent::Type tick() { return static_cast<QEvent::Type>(QEvent::User + 71); }
    static QEvent::Type cancel() { return static_cast<QEvent::Type>(QEvent::User + 72); }
    StampedEvent(QEvent::Type type, qint64 postedUs)
        : QEvent(type)
        , posted(postedUs)
    {
    }
    qint64 posted;
};

// On the GUI thread: the longest wait of a tick until stopAtUs, and the
// operator's cancel when it comes.
class Receiver : public QObject {
public:
    qint64 stopAtUs = std::numeric_limits<qint64>::max();
    qint64 longestUs = 0;
    qint64 longestPostedUs = -1;   // when the longest wait began
    qint64 cancelPostedUs = -1;

    bool event(QEvent* e) override
    {
        if (e->type() == StampedEvent::tick()) {
            const qint64 posted = static_cast<StampedEvent*>(e)->posted;
            if (posted < stopAtUs && nowUs() - posted > longestUs) {
                longestUs = nowUs() - posted;
                longestPostedUs = posted;
            }
            return true;
        }
        if (e->type() == StampedEvent::cancel()) {
            cancelPostedUs = static_cast<StampedEvent*>(e)->posted;
            // The module's progress, else the preview dialog itself.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<QProgressDialog*>(w);
                if (progress && progress->objectName() == QLatin1String("tavPrintProgress")) {
                    progress->cancel();
                    return true;
                }
            }
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
            return true;
        }
        return QObject::event(e);
    }
};

// Posts a tick every 5 ms on the wall clock, and the cancel at cancelAfterMs
// (if not negative), until stopped.
class Prober {
public:
    Prober(Receiver* receiver, int cancelAfterMs)
        : m_receiver(receiver)
    {
        m_thread = std::thread([this, cancelAfterMs] {
            const Clock::time_point start = Clock::now();
            const Clock::time_point cancelAt = start + std::chrono::milliseconds(cancelAfterMs);
            bool cancelSent = cancelAfterMs < 0;
            for (int i = 1; !m_stop; ++i) {
                const Clock::time_point next = start + std::chrono::milliseconds(5 * i);
                std::this_thread::sleep_until(next);
                if (!cancelSent && Clock::now() >= cancelAt) {
                    QCoreApplication::postEvent(m_receiver, new StampedEvent(StampedEvent::cancel(), nowUs()));
                    cancelSent = true;
                }
                QCoreApplication::postEvent(m_receiver, new StampedEvent(StampedEvent::tick(), nowUs()));
            }
        });
    }
    ~Prober()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    Receiver* m_receiver;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

int runOne(const QString& road, int rows, bool text, bool cancel)
{
    const QString html = text ? flowingReport(rows, QString())
                              : tableReport(rows, QStringLiteral("<p>Сводка по подстанции «Северная» за смену</p>"));
    QElapsedTimer clock;
    std::unique_ptr<FirstPreviewPaint> paint;
    Receiver receiver;
    std::unique_ptr<Prober> prober;
    qint64 returnedUs = -1;
    qint64 startUs = 0;
    qint64 before = 0;
    // Right when the preview call returned, before anything is torn down
    // (a report's deletion is no part of the preview): the ticks posted
    // until the first page (or the return, after a cancel) are counted.
    auto returned = [&] {
        returnedUs = nowUs();
        receiver.stopAtUs = returnedUs;
        if (paint->paintedAt >= 0 && !cancel)
            receiver.stopAtUs = startUs + paint->paintedAt * 1000;
        QCoreApplication::sendPostedEvents(&receiver);
        prober.reset();
        QCoreApplication::removePostedEvents(&receiver);
    };
    // The preview's dialog closed should its first page not come.
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    if (road == QLatin1String("module")) {
        ScriptedBackend backend;
        CTavCliSes session(&backend);
        CTavCliApp app(&session);
        backend.setFile("reports", "day.html", html.toUtf8());
        CTavViewHtml view(&app);
        view.show();
        // The print button previews the shown document: the report first.
        if (!QTest::qWaitForWindowExposed(&view) || !view.LoadServerFile(QStringLiteral("reports/day.html"), false)
            || !tavWaitOutcome(&view, CTavDocumentPreparer::Shown, kShownTimeoutMs, "the report to preview"))
            return 2;
        settle();
        before = bench::vmHWM();
        paint.reset(new FirstPreviewPaint(&clock));
        watchdog.start(kPreviewTimeoutMs);
        clock.start();
        startUs = nowUs();
        prober.reset(new Prober(&receiver, cancel ? kCancelAfterMs : -1));
        view.OnPrintPreviewClick(false);
        returned();
    } else {
        QTextDocument doc;
        doc.setHtml(html);
        before = bench::vmHWM();
        paint.reset(new FirstPreviewPaint(&clock));
        clock.start();
        startUs = nowUs();
        QPrinter printer(QPrinter::ScreenResolution);
        std::unique_ptr<QPrintPreviewDialog> dialog(new QPrintPreviewDialog(&printer));
        QObject::connect(dialog.get(), &QPrintPreviewDialog::paintRequested, [&doc](QPrinter* p) { doc.print(p); });
        watchdog.start(kPreviewTimeoutMs);
        prober.reset(new Prober(&receiver, cancel ? kCancelAfterMs : -1));
        dialog->exec();
        returned();
    }
    const double stallMs = receiver.longestUs / 1000.0;
    const double cancelMs = receiver.cancelPostedUs < 0 ? -1 : (returnedUs - receiver.cancelPostedUs) / 1000.0;
    std::printf("%s %d %s%s first_page_ms=%lld pages=%d gui_stall_ms=%.1f stall_at_ms=%.0f cancel_ms=%.1f peak_before_kib=%lld "
                "peak_kib=%lld\n",
                qPrintable(road), rows, text ? "text" : "table", cancel ? " cancel" : "",
                static_cast<long long>(paint->paintedAt), paint->pages, stallMs,
                receiver.longestPostedUs < 0 ? -1.0 : (receiver.longestPostedUs - startUs) / 1000.0, cancelMs,
                static_cast<long long>(before), static_cast<long long>(bench::vmHWM()));
    const char* failure = timedOut                            ? "no first page within the time-out"
                          : cancel && receiver.cancelPostedUs < 0 ? "the cancel never came"
                          : cancel                               ? nullptr
                          : paint->paintedAt < 0                 ? "no first page"
                          : paint->pages == 0                    ? "no pages"
                                                                 : nullptr;
    if (failure)
        std::fprintf(stderr, "bench_printpreview: %s %d: %s\n", qPrintable(road), rows, failure);
    return failure ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const int limit = args.indexOf(QStringLiteral("--limit-gib"));
    if (limit >= 0) {
        const rlim_t bytes = rlim_t(args.value(limit + 1).toLongLong()) << 30;
        const rlimit guard{bytes, bytes};
        setrlimit(RLIMIT_AS, &guard);
    }
    const int one = args.indexOf(QStringLiteral("--one"));
    if (one >= 0) {
        QApplication app(argc, argv);
        return runOne(args.value(one + 1), args.value(one + 2).toInt(), args.contains(QStringLiteral("--text")),
                      args.contains(QStringLiteral("--cancel")));
    }

    QCoreApplication app(argc, argv);
    int failed = 0;
    QStringList runs;
    for (int rows : {1000, 10000, 50000}) {
        runs << QStringLiteral("module %1").arg(rows);
        if (rows < 50000 || args.contains(QStringLiteral("--all")))
            runs << QStringLiteral("bare %1").arg(rows);
        if (rows >= 10000) {
            runs << QStringLiteral("module %1 --cancel").arg(rows);
            if (rows < 50000 || args.contains(QStringLiteral("--all")))
                runs << QStringLiteral("bare %1 --cancel").arg(rows);
        }
    }
    runs << QStringLiteral("module 15000 --text") << QStringLiteral("bare 15000 --text");
    for (const QString& run : runs) {
        QStringList childArgs = QStringList{QStringLiteral("--one")} + run.split(QLatin1Char(' '));
        if (limit >= 0)
            childArgs << QStringLiteral("--limit-gib") << args.value(limit + 1);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        if (!child.waitForFinished(kRowTimeoutMs)) {
            child.kill();
            child.waitForFinished(-1);
        }
        const bool ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        const QByteArray out = child.readAllStandardOutput().trimmed();
        std::printf("%s%s\n", out.isEmpty() ? qPrintable(run) : out.constData(), ok ? "" : " FAILED");
        std::fflush(stdout);
        failed += ok ? 0 : 1;
    }
    if (failed > 0)
        std::fprintf(stderr, "bench_printpreview: %d row(s) failed\n", failed);
    return failed > 0 ? 1 : 0;
}
