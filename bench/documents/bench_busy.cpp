// Busy reports as the operator lives them: a server that rewrites the shown
// report faster than a preparation lasts, a resize while a launch is being
// prepared, and the end of the process while a preparation runs. Every row
// drives the module window as a host does: the server's update events
// (621) reach it through the session, the window fetches and prepares,
// and what is measured is what reaches the screen.
//
// BM_UpdateStream/rows/period_ms/spell_s: a writer thread (the server)
// rewrites reports/day.html every period, a version number in its first
// line, and raises the update event; for spell seconds the GUI thread runs
// the event loop. Ideally one version is shown per period
// (ideal_per_min); per_min is what was shown. gap_max_ms is the longest
// time between two versions shown (the first counted from the first
// write), lag_max_ms / lag_mean_ms the time from a version's write until it
// was on screen, prepare_ms one launch of the report before the stream (the
// cost of one preparation; bound_ms = prepare_ms + the period, the longest
// gap a stream may leave), stall_ms the GUI thread's longest stall by a
// 1 ms heartbeat. After the spell the newest version written must be shown:
// anything else is an error.
//
// BM_ResizeDuringLaunch/rows/at_pct: two launches of a report in a window
// of the module's size (990 × 602) shown: one left alone (plain_ms), one
// resized to 1100 × 780 at at_pct per cent of the plain one's time
// (shown_ms; x_plain is their ratio). parses counts the parses the resized
// launch started (1: the parse was kept); sign_ms is the time until the
// busy sign showed. A resize that came after the document was shown, or a
// document not laid out at the final width, is an error.
//
// BM_QuitWhilePreparing/doc/step/quit: a child process of this program
// launches a costly document (doc 0: the 50,000-row table; 1: a million
// <br> in one paragraph), waits until the busy sign names the step (0:
// parse, 1: layout), then either closes its window (quit 0: the window
// deleted, as a host closes it, then the application ends) or quits the
// event loop with the window open (quit 1). call_ms is the close or the
// loop's end, teardown_ms until the application object is gone, exit_ms
// until the process has ended (as its parent sees it). A child that has
// not ended kQuitTimeoutMs after the quit is killed and the row is an
// error.
//
//   bench_busy [--benchmark_filter=...]   (offscreen unless QT_QPA_PLATFORM)

#include "BenchMain.h"
#include "BenchSupport.h"
#include "BenchReports.h"
#include "CTavDocumentPreparer.h"
#include "CTavDocumentSign.h"
#include "CTavViewHtml.h"
#include "EventStamp.h"
#include "Heartbeat.h"
#include "LinkQTextEdit.h"
#include "ScriptedBackend.h"
#include "TavSettle.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <time.h>

namespace {

const int kLoadTimeoutMs = 180000;
const int kQuitTimeoutMs = 30000;   // as the error of a row says
const QSize kModuleSize(990, 602);
const QSize kHostSize(1100, 780);
const QString kServerName = QStringLiteral("reports/day.html");
const QByteArray kUpdateText = "DIR=(reports),FNAME=day.html";

// CLOCK_MONOTONIC, which a parent and its child read alike.
qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The table report with a version in its first line ("Версия n: ...").
struct VersionedReport {
    QByteArray head;
    QByteArray tail;
    explicit VersionedReport(int rows)
    {
        const QString marker = QStringLiteral("@VERSION@");
        const QByteArray html =
            tableReport(rows, QStringLiteral("<p>Версия %1: сводка по подстанции «Северная»</p>").arg(marker)).toUtf8();
        const int at = html.indexOf(marker.toUtf8());
        head = html.left(at);
        tail = html.mid(at + marker.toUtf8().size());
    }
    QByteArray version(int n) const { return head + QByteArray::number(n) + tail; }
};

// The version in the shown document's first line, -1 when there is none.
int shownVersion(CTavViewHtml* view)
{
    QTextDocument* doc = view->m_preparer->shownDocument();
    if (!doc)
        return -1;
    static const QRegularExpression re(QStringLiteral("^Версия (\\d+):"));
    const QRegularExpressionMatch m = re.match(doc->firstBlock().text());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

struct Server {
    ScriptedBackend backend;
    CTavCliSes session{&backend};
    CTavCliApp app{&session};
};

// A window as a host opens it on reports/day.html: sized, launched,
// shown, the automatic update on. Null (said on standard error) when the
// report is not shown.
std::unique_ptr<CTavViewHtml> launchedWindow(Server& server, QSize size, double* shownMs)
{
    std::unique_ptr<CTavViewHtml> view(new CTavViewHtml(&server.app));
    view->resize(size);
    view->SetParamCommand(QStringLiteral("file_server=") + kServerName);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) {
        std::fprintf(stderr, "bench_busy: the window was not exposed\n");
        return nullptr;
    }
    QElapsedTimer clock;
    clock.start();
    view->ModuleStart();
    if (!tavWaitOutcome(view.get(), CTavDocumentPreparer::Shown, kLoadTimeoutMs, "the launch"))
        return nullptr;
    if (shownMs)
        *shownMs = clock.nsecsElapsed() / 1e6;
    view->SetSubscriptionButton(true);
    return view;
}

// ---- A stream of updates ----

void BM_UpdateStream(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const int periodMs = int(state.range(1));
    const qint64 spellMs = state.range(2) * 1000;
    const VersionedReport report(rows);

    for (auto _ : state) {
        Server server;
        server.backend.setFile("reports", "day.html", report.version(0));
        double prepareMs = 0;
        std::unique_ptr<CTavViewHtml> view = launchedWindow(server, kModuleSize, &prepareMs);
        if (!view || shownVersion(view.get()) != 0) {
            state.SkipWithError("the report's first version was not shown");
            return;
        }
        CTavDocumentPreparer::waitForWorkers();
        const int fetchesBefore = server.backend.requestCount("day.html");

        // When each version was written, and when shown (ns from the start).
        const int writes = int((spellMs + periodMs - 1) / periodMs);
        std::vector<qint64> writtenAt(writes + 1, -1);
        std::vector<qint64> shownAt(writes + 1, -1);
        QElapsedTimer clock;
        std::vector<int> order;   // versions in the order shown

        const QMetaObject::Connection shown = QObject::connect(
            view->m_preparer, &CTavDocumentPreparer::settled, [&](CTavDocumentPreparer::Outcome outcome) {
                if (outcome != CTavDocumentPreparer::Shown)
                    return;
                const int v = shownVersion(view.get());
                if (v >= 1 && v <= writes && shownAt[v] < 0) {
                    shownAt[v] = clock.nsecsElapsed();
                    order.push_back(v);
                }
            });

        Heartbeat heartbeat;
        std::atomic<bool> stop{false};
        clock.start();
        heartbeat.start();
        // The server: writes on a schedule of its own, whatever the window does.
        std::thread writer([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int v = 1; v <= writes && !stop; ++v) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(qint64(v - 1) * periodMs));
                if (stop)
                    break;
                server.backend.setFile("reports", "day.html", report.version(v));
                // Read by the GUI thread only after the join.
                writtenAt[v] = clock.nsecsElapsed();
                server.backend.raiseEvent(621, kUpdateText);
            }
        });
        const bool spelled = !heartbeat.run([&] { return clock.elapsed() >= spellMs; }, int(spellMs) + 5000);
        heartbeat.stop();
        stop = true;
        writer.join();
        if (spelled) {
            state.SkipWithError("the spell's event loop did not end");
            return;
        }
        // Every write's event has reached the window, then the newest is shown.
        int written = 0;
        for (int v = 1; v <= writes; ++v)
            written += writtenAt[v] >= 0 ? 1 : 0;
        if (!QTest::qWaitFor([&] { return server.backend.requestCount("day.html") >= fetchesBefore + 1; }, 10000)) {
            std::fprintf(stderr, "bench_busy: no update was fetched in %lld ms\n", spellMs);
            state.SkipWithError("the updates did not reach the window");
            return;
        }
        if (!tavWaitSettled(view.get(), kLoadTimeoutMs, "the stream's last version")) {
            state.SkipWithError("the stream's last version did not settle");
            return;
        }
        QObject::disconnect(shown);
        if (shownVersion(view.get()) != written) {
            std::fprintf(stderr, "bench_busy: version %d shown after the stream, %d written\n",
                         shownVersion(view.get()), written);
            state.SkipWithError("the newest version was not shown in the end");
            return;
        }

        int inSpell = 0;
        double gapMax = 0, lagMax = 0, lagSum = 0;
        qint64 previous = writtenAt[1];
        for (int v : order) {
            if (shownAt[v] <= spellMs * 1000000)
                ++inSpell;
            gapMax = std::max(gapMax, (shownAt[v] - previous) / 1e6);
            previous = shownAt[v];
            const double lag = (shownAt[v] - writtenAt[v]) / 1e6;
            lagMax = std::max(lagMax, lag);
            lagSum += lag;
        }
        // The time since the last version shown in the spell counts too.
        gapMax = std::max(gapMax, (spellMs * 1000000 - std::min(previous, spellMs * 1000000)) / 1e6);
        state.SetIterationTime(spellMs / 1e3);
        state.counters["prepare_ms"] = prepareMs;
        state.counters["bound_ms"] = prepareMs + periodMs;
        state.counters["written"] = written;
        state.counters["shown"] = double(order.size());
        state.counters["per_min"] = inSpell * 60000.0 / spellMs;
        state.counters["ideal_per_min"] = 60000.0 / periodMs;
        state.counters["gap_max_ms"] = gapMax;
        state.counters["lag_max_ms"] = lagMax;
        state.counters["lag_mean_ms"] = order.empty() ? 0 : lagSum / order.size();
        state.counters["newest_lag_ms"] = shownAt[written] >= 0 ? (shownAt[written] - writtenAt[written]) / 1e6 : -1;
        state.counters["stall_ms"] = heartbeat.longestMs();
        view.reset();
        CTavDocumentPreparer::waitForWorkers();
    }
}

// ---- A resize during a launch ----

struct Launch {
    double shownMs = -1;
    double signMs = -1;
    double resizedMs = -1;   // when the resize was made (-1: none)
    bool resizedPending = false;
    int parses = 0;
    qreal pageWidth = 0;
    int viewportWidth = 0;
};

// One LoadServerFile into a fresh window of the module's size, shown;
// resized at resizeAtMs (< 0: not). False (said on standard error) when
// the launch was not shown.
bool launchOnce(Server& server, double resizeAtMs, Launch* out)
{
    std::unique_ptr<CTavViewHtml> view(new CTavViewHtml(&server.app));
    view->resize(kModuleSize);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) {
        std::fprintf(stderr, "bench_busy: the window was not exposed\n");
        return false;
    }
    bench::settle();
    CTavDocumentPreparer::waitForWorkers();
    auto* edit = view->findChild<LinkQTextEdit*>(QStringLiteral("textEdit"));
    auto* sign = edit->findChild<CTavDocumentSign*>(QStringLiteral("documentSign"));
    if (!sign) {
        std::fprintf(stderr, "bench_busy: the view has no documentSign\n");
        return false;
    }
    QElapsedTimer clock;
    EventStamp signShown(sign, QEvent::Show, &clock, EventStamp::First);
    const int parses = CTavDocumentPreparer::parsesStarted();
    QTimer resize;
    resize.setSingleShot(true);
    QObject::connect(&resize, &QTimer::timeout, [&] {
        out->resizedMs = clock.nsecsElapsed() / 1e6;
        out->resizedPending = view->m_preparer->isPending();
        view->resize(kHostSize);
    });
    clock.start();
    if (!view->LoadServerFile(kServerName, false)) {
        std::fprintf(stderr, "bench_busy: the launch's load call failed\n");
        return false;
    }
    if (resizeAtMs >= 0)
        resize.start(int(resizeAtMs));
    if (!tavWaitOutcome(view.get(), CTavDocumentPreparer::Shown, kLoadTimeoutMs, "the launch"))
        return false;
    out->shownMs = clock.nsecsElapsed() / 1e6;
    out->signMs = signShown.at;
    out->parses = CTavDocumentPreparer::parsesStarted() - parses;
    out->pageWidth = edit->document()->pageSize().width();
    out->viewportWidth = edit->viewport()->width();
    view.reset();
    CTavDocumentPreparer::waitForWorkers();
    return true;
}

void BM_ResizeDuringLaunch(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const int atPct = int(state.range(1));
    Server server;
    server.backend.setFile("reports", "day.html",
                           tableReport(rows, QStringLiteral("<p>Сводка по подстанции «Северная» за смену</p>")).toUtf8());
    for (auto _ : state) {
        Launch plain, resized;
        if (!launchOnce(server, -1, &plain)) {
            state.SkipWithError("the plain launch was not shown");
            return;
        }
        if (!launchOnce(server, plain.shownMs * atPct / 100.0, &resized)) {
            state.SkipWithError("the resized launch was not shown");
            return;
        }
        if (!resized.resizedPending) {
            std::fprintf(stderr, "bench_busy: resized at %.0f ms, the launch was no longer pending\n",
                         resized.resizedMs);
            state.SkipWithError("the resize came after the document was shown");
            return;
        }
        if (int(resized.pageWidth) != resized.viewportWidth) {
            std::fprintf(stderr, "bench_busy: laid out at %.0f px in a viewport of %d\n", resized.pageWidth,
                         resized.viewportWidth);
            state.SkipWithError("the resized launch was not laid out at the final width");
            return;
        }
        state.SetIterationTime(resized.shownMs / 1e3);
        state.counters["plain_ms"] = plain.shownMs;
        state.counters["resize_at_ms"] = resized.resizedMs;
        state.counters["shown_ms"] = resized.shownMs;
        state.counters["x_plain"] = resized.shownMs / plain.shownMs;
        state.counters["parses"] = resized.parses;
        state.counters["sign_ms"] = resized.signMs;
        state.counters["plain_sign_ms"] = plain.signMs;
    }
}

// ---- The end of the process while a preparation runs ----

const char kChildFlag[] = "--quit-child";

QString costlyDocument(int doc)
{
    if (doc == 0)
        return tableReport(50000, QStringLiteral("<p>Сводка по подстанции «Северная» за смену</p>"));
    QString html = QStringLiteral("<html><body><p>");
    html.reserve(4 * 1000000 + 100);
    for (int i = 0; i < 1000000; ++i)
        html += QStringLiteral("<br>");
    return html + QStringLiteral("</p></body></html>");
}

// A moment of the child's told to its parent at once: "<what> <ns>".
void stamp(const char* what)
{
    std::printf("%s %lld\n", what, static_cast<long long>(monotonicNs()));
    std::fflush(stdout);
}

// The child: stamps "quit" (the close or the loop's quit made), "call" (it
// returned) and "gone" (the application object destroyed) and returns 0;
// anything else is said on standard error, non-zero.
int quitChild(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_busy %s <doc> <step> <quit>\n", kChildFlag);
        return 2;
    }
    const int doc = std::atoi(argv[2]);
    const int step = std::atoi(argv[3]);
    const bool quitLoop = std::atoi(argv[4]) != 0;
    {
        QApplication app(argc, argv);
        Server server;
        server.backend.setFile("reports", "day.html", costlyDocument(doc).toUtf8());
        std::unique_ptr<CTavViewHtml> view(new CTavViewHtml(&server.app));
        view->resize(kModuleSize);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) {
            std::fprintf(stderr, "bench_busy child: the window was not exposed\n");
            return 3;
        }
        auto* sign = view->findChild<CTavDocumentSign*>(QStringLiteral("documentSign"));
        if (!sign || !view->LoadServerFile(kServerName, false)) {
            std::fprintf(stderr, "bench_busy child: no sign, or the load call failed\n");
            return 3;
        }
        const QString word = step == 0 ? QStringLiteral("разбор") : QStringLiteral("раскладка");
        // The sign names the step every kBusyDelayMs: a step shorter than
        // that may pass unseen, and then there is nothing to quit during.
        const auto atStep = [&] { return sign->busy().contains(word); };
        const auto pending = [&] { return view->m_preparer->isPending(); };
        if (!QTest::qWaitFor([&] { return atStep() || !pending(); }, kLoadTimeoutMs) || !atStep()) {
            std::fprintf(stderr, "bench_busy child: %s \"%s\" (last: \"%s\")\n",
                         pending() ? "the busy sign never said" : "the document was ready before the sign said",
                         qPrintable(word), qPrintable(sign->busy()));
            return 4;
        }
        if (quitLoop) {
            QTimer::singleShot(0, &app, [] {
                stamp("quit");
                QCoreApplication::quit();
            });
            app.exec();
        } else {
            stamp("quit");
            view->close();
            view.reset();
        }
        stamp("call");
    }
    stamp("gone");
    return 0;
}

void BM_QuitWhilePreparing(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kChildFlag), QString::number(state.range(0)), QString::number(state.range(1)),
                     QString::number(state.range(2))});
        if (!child.waitForStarted(10000)) {
            state.SkipWithError("the child did not start");
            return;
        }
        // Until its quit, then at most kQuitTimeoutMs.
        qint64 quitAt = 0;
        QByteArray out;
        QElapsedTimer wait;
        wait.start();
        while (child.state() != QProcess::NotRunning) {
            child.waitForFinished(quitAt ? 5 : 50);
            out += child.readAllStandardOutput();
            if (!quitAt) {
                const int at = out.indexOf("quit ");
                if (at >= 0 && out.indexOf('\n', at) > 0) {
                    quitAt = out.mid(at + 5, out.indexOf('\n', at) - at - 5).toLongLong();
                    wait.start();
                }
            }
            const int limit = quitAt ? kQuitTimeoutMs : kLoadTimeoutMs;
            if (child.state() != QProcess::NotRunning && wait.elapsed() > limit) {
                child.kill();
                child.waitForFinished(5000);
                std::fprintf(stderr, "bench_busy: the child had not ended %d ms after %s\n%s", limit,
                             quitAt ? "the quit" : "its start", child.readAllStandardError().constData());
                state.SkipWithError(quitAt ? "the process had not ended 30 s after the quit" : "the child never quit");
                return;
            }
        }
        const qint64 endedAt = monotonicNs();
        out += child.readAllStandardOutput();
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "bench_busy: the child ended with %d\n%s", child.exitCode(),
                         child.readAllStandardError().constData());
            state.SkipWithError("the child failed");
            return;
        }
        auto stampOf = [&out](const char* key) {
            const QByteArray k = QByteArray(key) + ' ';
            const int at = out.indexOf(k);
            return at < 0 ? qint64(-1) : out.mid(at + k.size(), out.indexOf('\n', at) - at - k.size()).toLongLong();
        };
        const qint64 callAt = stampOf("call");
        const qint64 goneAt = stampOf("gone");
        if (quitAt <= 0 || callAt <= 0 || goneAt <= 0) {
            state.SkipWithError("the child's stamps are missing");
            return;
        }
        state.SetIterationTime((endedAt - quitAt) / 1e9);
        state.counters["call_ms"] = (callAt - quitAt) / 1e6;
        state.counters["teardown_ms"] = (goneAt - quitAt) / 1e6;
        state.counters["exit_ms"] = (endedAt - quitAt) / 1e6;
    }
}

} // namespace

// The 50,000-row report every 8 s and a 10,000-row one every 2 s, a minute each.
BENCHMARK(BM_UpdateStream)->ArgNames({"rows", "period_ms", "spell_s"})->Args({50000, 8000, 60})->Args({10000, 2000, 60})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeDuringLaunch)->ArgNames({"rows", "at_pct"})->Args({10000, 50})->Args({50000, 40})->Args({50000, 90})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// The million <br> is quit during its parse only: its layout is over within
// a tick of the sign.
BENCHMARK(BM_QuitWhilePreparing)->ArgNames({"doc", "step", "quit"})
    ->Args({0, 0, 0})->Args({0, 1, 0})->Args({1, 0, 0})->Args({0, 0, 1})->Args({0, 1, 1})->Args({1, 0, 1})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0)
        return quitChild(argc, argv);
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
