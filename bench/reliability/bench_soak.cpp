// Floods and blocking paths (BM_Flood, BM_LocalPath, BM_ServerSwap,
// BM_WatcherRewrite) follow the soak; each says what it measures.
//
// Soak: a viewer showing a server report takes 10,000 update events for its
// file (each a reload), 100,000 events for other files, then 10,000
// right-clicks on a key link and 10,000 on plain text, all through the
// host's paths (event delivery, mouse press, context-menu event). Reported:
// the time of each phase, peak memory (VmHWM) and heap in use after the
// first 1,000 reloads and at the end, and what the viewer holds afterwards.
// Fails when it holds more than one text document or links submenu, a
// standard menu is left over, a reply block is kept, or the peak grew by
// more than 10 %.
//
// The report is a table of rows (the argument; 60, about 8 KB, like a shift
// report); every reload is shown as a new document (filled and laid out on
// a worker; each waited for), the one it replaces deleted on the GUI thread
// once the event loop comes round; the workers are waited for before memory
// is taken. The scripted server keeps a record of every request; it is
// emptied as the run goes, so that only the viewer's memory is measured.

#include "BenchMain.h"
#include "BenchSupport.h"
#include "CTavDocumentPreparer.h"
#include "CTavEmbeddedServer.h"
#include "Heartbeat.h"
#include "ReliabilityHost.h"
#include "TavSettle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <QAbstractEventDispatcher>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace reliability;

namespace {

QByteArray reportHtml(int rows)
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>"
                                  "<h3>Результаты расчёта режима</h3><p>Простой текст над таблицей.</p>"
                                  "<table border=\"1\" cellspacing=\"0\"><tr><th>№</th><th>Объект</th>"
                                  "<th>Наименование</th><th>Значение</th><th>Ед.</th></tr>");
    for (int i = 0; i < rows; ++i) {
        html += QStringLiteral("<tr><td>%1</td><td><a href=\"keylink=M-1\">M-1.%1</a></td>"
                               "<td>Ток фазы А, фидер %2</td><td>%3</td><td>А</td></tr>")
                    .arg(i)
                    .arg(i % 24)
                    .arg(100 + i * 0.5, 0, 'f', 1);
    }
    html += QStringLiteral("</table></body></html>");
    return html.toUtf8();
}

long heapInUseKb()
{
    return long(mallinfo2().uordblks / 1024);
}

void rightClickAt(World& w, QTextEdit* edit, const QPoint& pos)
{
    QTest::mousePress(edit->viewport(), Qt::RightButton, Qt::NoModifier, pos);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pos, edit->viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(edit->viewport(), &menuEvent);
    QTest::mouseRelease(edit->viewport(), Qt::RightButton, Qt::NoModifier, pos);
    w.closeMenus();
}

void BM_Soak(benchmark::State& state)
{
    const int rows = int(state.range(0));
    // TAV_SOAK_DIVIDE shortens every phase by that factor (for a quick look).
    const int divide = qMax(1, qEnvironmentVariableIntValue("TAV_SOAK_DIVIDE"));
    const int reloads = 10000 / divide, others = 100000 / divide, clicks = 10000 / divide;
    for (auto _ : state) {
        World w;
        w.backend.setFile("reports", "day.html", reportHtml(rows));
        CTavViewHtml* v = w.view.get();
        v->SetParamCommand(QStringLiteral("file_server=reports/day.html"));
        if (!QTest::qWaitForWindowExposed(v) || !w.shown()) {
            state.SkipWithError("the window was not shown");
            return;
        }
        auto* edit = v->findChild<QTextEdit*>(QStringLiteral("textEdit"));

        QElapsedTimer clock;
        clock.start();
        long hwmFirst = 0, heapFirst = 0;
        int fileRequests = w.backend.requestCount("day.html");
        w.backend.clearRequests();
        for (int i = 1; i <= reloads; ++i) {
            // Each event in a turn of the event loop of its own, as events a
            // while apart arrive: each is a reload (a flood is BM_Flood's).
            w.app.deliverEvent(TavMakeEvent(621, "DIR=(reports),FNAME=day.html"));
            QCoreApplication::sendPostedEvents();
            if (!w.shown()) {
                state.SkipWithError("a reloaded document was not shown");
                return;
            }
            if (i % 100 == 0) {
                QCoreApplication::processEvents();
                fileRequests += w.backend.requestCount("day.html");
                w.backend.clearRequests();
            }
            if (i == qMin(1000, reloads)) {
                CTavDocumentPreparer::waitForWorkers();
                hwmFirst = bench::vmHWM();
                heapFirst = heapInUseKb();
            }
        }
        CTavDocumentPreparer::waitForWorkers();
        const double reloadSec = clock.restart() / 1000.0;
        fileRequests += w.backend.requestCount("day.html");
        w.backend.clearRequests();
        const long hwmReloads = bench::vmHWM(), heapReloads = heapInUseKb();

        for (int i = 0; i < others; ++i) {
            const QByteArray text = "DIR=(reports),FNAME=other" + QByteArray::number(i % 97) + ".html";
            w.app.deliverEvent(TavMakeEvent(i % 10 == 9 ? 622 : 621, text));
            if (i % 1000 == 0)
                QCoreApplication::processEvents();
        }
        const int otherRequests = w.backend.requestCount();
        const double otherSec = clock.restart() / 1000.0;
        const long hwmOthers = bench::vmHWM(), heapOthers = heapInUseKb();

        QTextCursor c(v->m_document);
        c.setPosition(v->m_document->toPlainText().indexOf(QStringLiteral("M-1.0")) + 1);
        const QPoint onLink = edit->cursorRect(c).center();
        c.setPosition(v->m_document->toPlainText().indexOf(QStringLiteral("Простой")) + 2);
        const QPoint onText = edit->cursorRect(c).center();
        if (edit->anchorAt(onLink).isEmpty() || !edit->anchorAt(onText).isEmpty()) {
            state.SkipWithError("no anchor / plain text where expected");
            return;
        }
        for (int i = 0; i < clicks; ++i) {
            rightClickAt(w, edit, onLink);
            rightClickAt(w, edit, onText);
            if (i % 100 == 0) {
                QCoreApplication::processEvents();
                w.backend.clearRequests();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CTavDocumentPreparer::waitForWorkers();
        const double clickSec = clock.restart() / 1000.0;
        const long hwmLast = bench::vmHWM();
        const long heapLast = heapInUseKb();

        const int documents = v->findChildren<QTextDocument*>().size();
        const int linkMenus = v->m_contextMenu->findChildren<QMenu*>().size();
        const int standardMenus = edit->findChildren<QMenu*>().size();
        state.counters["reloads"] = reloads;
        state.counters["file_requests"] = fileRequests;
        state.counters["other_events"] = others;
        state.counters["right_clicks"] = 2 * clicks;
        state.counters["reload_s"] = reloadSec;
        state.counters["other_s"] = otherSec;
        state.counters["clicks_s"] = clickSec;
        state.counters["hwm_1000_kB"] = double(hwmFirst);
        state.counters["hwm_end_kB"] = double(hwmLast);
        state.counters["heap_1000_kB"] = double(heapFirst);
        state.counters["heap_end_kB"] = double(heapLast);
        state.counters["documents"] = documents;
        state.counters["link_menus"] = linkMenus;
        state.counters["standard_menus"] = standardMenus;
        state.counters["held_replies"] = w.session.heldReplies();
        state.counters["report_bytes"] = reportHtml(rows).size();

        std::fprintf(stderr,
                     "soak: report %d bytes; %d reloads in %.1f s (%d file requests), %d other events in %.1f s, "
                     "%d right-clicks in %.1f s\n"
                     "soak: VmHWM kB after 1000 reloads %ld, after all reloads %ld, after other events %ld, "
                     "after clicks %ld\n"
                     "soak: heap in use kB after 1000 reloads %ld, after all reloads %ld, after other events %ld, "
                     "after clicks %ld\n"
                     "soak: documents %d, links submenus %d, standard menus %d, held replies %d\n",
                     int(reportHtml(rows).size()), reloads, reloadSec, fileRequests, others, otherSec, 2 * clicks,
                     clickSec, hwmFirst, hwmReloads, hwmOthers, hwmLast, heapFirst, heapReloads, heapOthers, heapLast,
                     documents, linkMenus, standardMenus, w.session.heldReplies());
        if (documents != 1 || linkMenus != 1 || standardMenus != 0 || w.session.heldReplies() != 0)
            state.SkipWithError("the viewer holds more than it should");
        else if (otherRequests != 0)
            state.SkipWithError("an event for another file made a request");
        else if (fileRequests != reloads + 1)
            state.SkipWithError("not every event for the shown file reloaded it");
        else if (hwmLast > hwmFirst + hwmFirst / 10)
            state.SkipWithError("peak memory grew by more than 10 %");
    }
}

// One pass of the event loop's dispatcher, timed: the longest such pass is
// the longest stretch the window took no input.
struct Turns {
    Turns() { clock.start(); }
    QElapsedTimer clock;
    Heartbeat heartbeat;
    qint64 longestMs = 0;
    qint64 lastBusyNs = 0;   // when the last turn with work ended (clock)
    std::vector<double> blocksMs;   // every turn with work
    bool turn()
    {
        QElapsedTimer slice;
        slice.start();
        const bool busy = QCoreApplication::instance()->eventDispatcher()->processEvents(QEventLoop::AllEvents);
        longestMs = std::max(longestMs, slice.elapsed());
        if (busy) {
            lastBusyNs = clock.nsecsElapsed();
            blocksMs.push_back(slice.nsecsElapsed() / 1e6);
        }
        return busy;
    }
    // The block that 99 % of the turns with work stay within: the longest
    // block alone also counts the moments the (shared) machine takes the
    // thread away.
    double p99Ms()
    {
        if (blocksMs.empty())
            return 0;
        std::sort(blocksMs.begin(), blocksMs.end());
        return blocksMs[std::min(blocksMs.size() - 1, size_t(blocksMs.size() * 0.99))];
    }
    // Turns until idle with the window's document shown: what is queued
    // (an event still to be delivered) runs first, then the one wait for a
    // document request; its turns are timed by a 1 ms heartbeat (the
    // worker's time, the window free, is no block), and the wait's end is
    // the last work. False when a request does not settle as shown.
    bool untilShown(CTavViewHtml* view, int timeoutMs = 60000)
    {
        for (untilIdle(); view->m_preparer->isPending(); untilIdle()) {
            heartbeat.start();
            const bool shown = tavWaitOutcome(view, CTavDocumentPreparer::Shown, timeoutMs, "the reloaded report");
            heartbeat.stop();
            if (!shown)
                return false;
            longestMs = std::max(longestMs, qint64(heartbeat.longestMs()));
            blocksMs.push_back(heartbeat.longestMs());
            lastBusyNs = clock.nsecsElapsed();
        }
        return true;
    }
    // Turns until nothing has been left to do for five turns in a row.
    void untilIdle()
    {
        for (int quiet = 0; quiet < 5;) {
            if (turn()) {
                quiet = 0;
            } else {
                ++quiet;
                QTest::qSleep(2);
            }
        }
    }
};

QByteArray versionedReport(int rows, int version)
{
    return reportHtml(rows).replace("Результаты расчёта режима",
                                    QStringLiteral("Результаты расчёта режима, версия %1").arg(version).toUtf8());
}

// Update events for the shown file, raised by the server's thread while
// the report is rewritten: rate events per second for the given seconds
// (continuous), or bursts of rate events at once, 200 ms apart. The window
// keeps its event loop turning throughout, as the host's does. Reported:
// loads (file requests), the most loads one burst caused, the longest
// stretch without a return to the event loop, the same for one event on
// its own (one_event_block_ms) and its load call alone, and how
// long the window stayed busy after the last event (of a burst: the most);
// for bursts also the longest block of a burst for another file, which
// loads nothing: the host's delivery of the events alone. Fails when the
// window does not show the last version in the end.
void BM_Flood(benchmark::State& state, bool bursts)
{
    const int rows = 60;
    const int rate = int(state.range(0));
    const int spans = int(state.range(1));   // seconds, or bursts
    for (auto _ : state) {
        World w;
        w.backend.setFile("reports", "day.html", versionedReport(rows, 0));
        CTavViewHtml* v = w.view.get();
        v->SetParamCommand(QStringLiteral("file_server=reports/day.html"));
        if (!QTest::qWaitForWindowExposed(v)) {
            state.SkipWithError("the window was not shown");
            return;
        }
        Turns turns;
        if (!turns.untilShown(v)) {
            state.SkipWithError("a document was not shown");
            return;
        }

        // One event on its own, for comparison: its load call, and the
        // longest block it causes (load, then layout and paint in later
        // turns); medians of seven.
        std::vector<qint64> single, singleBlock;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            v->LoadServerFile(QStringLiteral("reports/day.html"), true);
            single.push_back(t.nsecsElapsed() / 1000);
            if (!turns.untilShown(v)) {
                state.SkipWithError("a document was not shown");
                return;
            }
            turns.longestMs = 0;
            w.backend.raiseEvent(621, "DIR=(reports),FNAME=day.html");
            if (!turns.untilShown(v)) {
                state.SkipWithError("a document was not shown");
                return;
            }
            singleBlock.push_back(turns.longestMs);
        }
        std::sort(single.begin(), single.end());
        std::sort(singleBlock.begin(), singleBlock.end());
        const double oneLoadMs = single[3] / 1000.0;
        const double oneEventBlockMs = double(singleBlock[3]);
        w.backend.clearRequests();
        turns.longestMs = 0;
        turns.blocksMs.clear();

        std::atomic<int> raised{0};
        std::atomic<bool> done{false};
        std::atomic<qint64> lastRaisedNs{0};
        const QElapsedTimer& clock = turns.clock;
        double catchUpMs = 0;
        std::vector<int> perBurst;
        int version = 0;
        const QByteArray text = "DIR=(reports),FNAME=day.html";
        double deliveryOnlyMs = 0;
        if (bursts) {
            // The host's own share: a burst for another file loads nothing,
            // its block is the delivery of the events alone.
            std::thread others([&] {
                for (int i = 0; i < rate; ++i)
                    w.backend.raiseEvent(621, "DIR=(reports),FNAME=other.html");
            });
            others.join();
            turns.untilIdle();
            deliveryOnlyMs = double(turns.longestMs);
            turns.longestMs = 0;
            turns.blocksMs.clear();
            for (int b = 1; b <= spans; ++b) {
                const int before = w.backend.requestCount("day.html");
                std::thread raiser([&] {
                    w.backend.setFile("reports", "day.html", versionedReport(rows, b));
                    for (int i = 0; i < rate; ++i)
                        w.backend.raiseEvent(621, text);
                    raised += rate;
                    lastRaisedNs = clock.nsecsElapsed();
                });
                raiser.join();
                version = b;
                if (!turns.untilShown(v)) {
                    state.SkipWithError("a document was not shown");
                    return;
                }
                catchUpMs = std::max(catchUpMs, std::max<qint64>(0, turns.lastBusyNs - lastRaisedNs) / 1e6);
                perBurst.push_back(w.backend.requestCount("day.html") - before);
                QElapsedTimer pause;
                pause.start();
                while (pause.elapsed() < 200)
                    turns.turn();
            }
        } else {
            const int perMs = std::max(1, rate / 1000);
            const int totalMs = spans * 1000;
            std::thread raiser([&] {
                for (int ms = 0; ms < totalMs; ++ms) {
                    if (ms % 100 == 0)
                        w.backend.setFile("reports", "day.html", versionedReport(rows, ms / 100 + 1));
                    for (int i = 0; i < perMs; ++i)
                        w.backend.raiseEvent(621, text);
                    raised += perMs;
                    const qint64 due = qint64(ms + 1) * 1000000;
                    while (clock.nsecsElapsed() < due)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
                lastRaisedNs = clock.nsecsElapsed();
                done = true;
            });
            while (!done)
                turns.turn();
            raiser.join();
            version = totalMs / 100;
            if (!turns.untilShown(v)) {
                state.SkipWithError("a document was not shown");
                return;
            }
            catchUpMs = std::max<qint64>(0, turns.lastBusyNs - lastRaisedNs) / 1e6;
        }
        const int loads = w.backend.requestCount("day.html");
        const QRegularExpressionMatch shown =
            QRegularExpression(QStringLiteral("версия (\\d+)")).match(v->m_document->toPlainText());
        const bool newest = shown.hasMatch() && shown.captured(1).toInt() == version;

        state.counters["events"] = raised.load();
        state.counters["loads"] = loads;
        if (bursts) {
            state.counters["loads_per_burst_max"] = *std::max_element(perBurst.begin(), perBurst.end());
            state.counters["delivery_only_ms"] = deliveryOnlyMs;
        }
        state.counters["longest_block_ms"] = double(turns.longestMs);
        const double p99 = turns.p99Ms();
        state.counters["p99_block_ms"] = p99;
        state.counters["one_load_ms"] = oneLoadMs;
        state.counters["one_event_block_ms"] = oneEventBlockMs;
        state.counters["catch_up_ms"] = catchUpMs;
        std::fprintf(stderr, "flood (%s): %d events, %d loads, longest block %lld ms, 99 %% of blocks within %.1f ms "
                             "(one event alone: %.0f ms, its load call %.2f ms), busy %.0f ms after the last event\n",
                     bursts ? "bursts" : "continuous", raised.load(), loads, (long long)turns.longestMs, p99,
                     oneEventBlockMs, oneLoadMs, catchUpMs);
        if (!newest)
            state.SkipWithError("the window does not show the last version");
    }
}

// Local paths that are no document, as the operator's or the launch
// string's: how long the GUI thread is held by the open (FILE= and the open
// dialog take the same road), the reload's upload and the save, and
// whether the shown document stayed. A pipe is released by a writer (or
// reader) after 3 s, should the call ever block on it.
enum class LocalCase { OpenPipe, OpenZero, OpenUrandom, OpenOversized, UploadZero, UploadPipe, SavePipe };

void BM_LocalPath(benchmark::State& state, LocalCase which)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("pipe.html"));
        ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
        const QString huge = dir.filePath(QStringLiteral("huge.html"));
        {
            QFile f(huge);
            f.open(QIODevice::WriteOnly);
            f.resize(qint64(100) * 1024 * 1024);   // sparse
        }
        World w;
        w.backend.setFile("reports", "day.html", QStringLiteral("<p>прежний отчёт</p>").toUtf8());
        CTavViewHtml* v = w.view.get();
        const bool upload = which == LocalCase::UploadZero || which == LocalCase::UploadPipe;
        const QString local = which == LocalCase::OpenZero || which == LocalCase::UploadZero ? QStringLiteral("/dev/zero")
                              : which == LocalCase::OpenUrandom                                ? QStringLiteral("/dev/urandom")
                              : which == LocalCase::OpenOversized                              ? huge
                                                                                               : pipe;
        v->SetParamCommand(upload ? QStringLiteral("file_server=") + local
                                  : QStringLiteral("file_server=reports/day.html"));
        v->SetSubscriptionButton(false);
        if (!w.shown()) {
            state.SkipWithError("the report was not shown");
            return;
        }
        w.backend.clearRequests();

        std::atomic<bool> over{false};
        std::thread release([&] {
            for (int i = 0; i < 300 && !over; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!over) {
                // Both ends at once: a blocked reader or writer goes on;
                // held a while, so that a writer's few bytes find a reader.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (fd >= 0)
                    ::close(fd);
            }
        });
        // The save's warning box: closed as soon as it shows; the time is
        // taken when it appears (the box itself runs the event loop).
        qint64 boxAtUs = -1;
        QElapsedTimer clock;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (box->icon() == QMessageBox::Question) {
                    box->button(QMessageBox::Yes)->click();   // overwrite: yes
                    return;
                }
                if (boxAtUs < 0)
                    boxAtUs = clock.nsecsElapsed() / 1000;
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(1);
        clock.start();
        switch (which) {
        case LocalCase::UploadZero:
        case LocalCase::UploadPipe:
            v->m_actReload->trigger();
            break;
        case LocalCase::SavePipe:
            v->slot_fileDialog2_Selected(pipe);
            break;
        default:
            v->slot_fileDialogSelected(local);
            break;
        }
        const qint64 callUs = clock.nsecsElapsed() / 1000;
        over = true;
        release.join();
        closer.stop();
        // Whatever the open accepted is shown before the old one is looked for.
        if (!w.shown()) {
            state.SkipWithError("the document was not shown");
            return;
        }

        const double blockMs = (which == LocalCase::SavePipe && boxAtUs >= 0 ? boxAtUs : callUs) / 1000.0;
        int puts = 0;
        for (const auto& r : w.backend.requests())
            puts += r.kind == TavRequest::Put;
        const bool kept = v->m_document && v->m_document->toPlainText().contains(QStringLiteral("прежний отчёт"));
        state.SetIterationTime(blockMs / 1000.0);
        state.counters["gui_block_ms"] = blockMs;
        state.counters["uploads"] = puts;
        if (!upload)
            state.counters["document_kept"] = kept;
        state.counters["log_lines"] = w.app.logLines().size();
    }
}

// The embedded server answers file requests while the served name changes
// places with a named pipe as fast as a thread can rename: the longest
// request, and how many were stuck on the pipe (each released after 2 s by
// opening the pipe's writing end; the run ends at the third).
void BM_ServerSwap(benchmark::State& state)
{
    const int requests = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("reports")));
        {
            QFile f(dir.filePath(QStringLiteral("reports/day.html")));
            f.open(QIODevice::WriteOnly);
            f.write("<p>день</p>");
        }
        const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("reports/day.html")));
        const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("reports/.pipe")));
        ::mkfifo(pipe.constData(), 0600);
        CTavEmbeddedServer::Options o;
        o.root = dir.path();
        o.watch = false;
        CTavEmbeddedServer server(o);

        std::atomic<bool> stop{false}, inside{false};
        std::atomic<qint64> startedNs{0};
        QElapsedTimer clock;
        clock.start();
        std::thread swapper([&] {
            while (!stop)
                ::renameat2(AT_FDCWD, file.constData(), AT_FDCWD, pipe.constData(), RENAME_EXCHANGE);
        });
        std::atomic<int> stuck{0};
        std::thread watchdog([&] {
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (inside && clock.nsecsElapsed() - startedNs > qint64(2000) * 1000000) {
                    ++stuck;
                    for (const QByteArray& name : {file, pipe}) {
                        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                        if (fd >= 0)
                            ::close(fd);
                    }
                    startedNs = clock.nsecsElapsed();
                }
            }
        });
        qint64 longestUs = 0;
        int found = 0, firstStuck = -1;
        for (int i = 0; i < requests && stuck < 3; ++i) {
            if (stuck > 0 && firstStuck < 0)
                firstStuck = i;
            TavRequest req;
            req.kind = TavRequest::File;
            req.dir = "reports";
            req.name = "day.html";
            const qint64 t0 = clock.nsecsElapsed();
            startedNs = t0;
            inside = true;
            TavReply r = server.handle(req);
            inside = false;
            longestUs = std::max<qint64>(longestUs, (clock.nsecsElapsed() - t0) / 1000);
            int32_t st = -1;
            if (r.prm) {
                MDRGetAsInt32(MDRFldByNum(r.prm, 0), r.prm, &st);
                MDXPrmFree(r.prm);
            }
            found += st == 0;
        }
        stop = true;
        swapper.join();
        watchdog.join();
        state.counters["requests"] = requests;
        state.counters["served"] = found;
        state.counters["stuck"] = stuck.load();
        state.counters["first_stuck_request"] = firstStuck;
        state.counters["longest_request_ms"] = longestUs / 1000.0;
    }
}

// A report rewritten in place every 100 ms for 5 s (a generator that never
// pauses for the 200 ms settle time): when the first 621 for it comes,
// after the first write, and how many come while the writing goes on.
void BM_WatcherRewrite(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.html"));
        {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("<p>0</p>");
        }
        CTavEmbeddedServer::Options o;
        o.root = dir.path();
        CTavEmbeddedServer server(o);
        std::mutex lock;
        std::vector<qint64> eventsMs;
        QElapsedTimer clock;
        server.setEventSink([&](MDXCliParam* msg) {
            int32_t ev = 0;
            MDRGetAsInt32(MDRFldByNum(msg, 1), msg, &ev);
            MDXPrmFree(msg);
            if (ev == 621) {
                std::lock_guard<std::mutex> g(lock);
                eventsMs.push_back(clock.elapsed());
            }
        });
        clock.start();
        for (int i = 1; i <= 50; ++i) {
            QFile f(path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(QByteArray("<p>") + QByteArray::number(i) + "</p>");
            f.close();
            QTest::qSleep(100);
        }
        const qint64 writingMs = clock.elapsed();
        QTest::qSleep(500);
        std::lock_guard<std::mutex> g(lock);
        int during = 0;
        for (qint64 t : eventsMs)
            during += t <= writingMs;
        state.counters["first_621_ms"] = eventsMs.empty() ? -1.0 : double(eventsMs.front());
        state.counters["events_while_writing"] = during;
        state.counters["writing_ms"] = double(writingMs);
    }
}

} // namespace

BENCHMARK(BM_Soak)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);
// 10,000 events per second for 3 s; 10 bursts of 1,000 events.
BENCHMARK_CAPTURE(BM_Flood, continuous, false)->Args({10000, 3})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Flood, bursts, true)->Args({1000, 10})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LocalPath, open_pipe, LocalCase::OpenPipe)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalPath, open_dev_zero, LocalCase::OpenZero)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalPath, open_dev_urandom, LocalCase::OpenUrandom)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalPath, open_100mb, LocalCase::OpenOversized)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalPath, upload_dev_zero, LocalCase::UploadZero)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalPath, upload_pipe, LocalCase::UploadPipe)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalPath, save_pipe, LocalCase::SavePipe)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerSwap)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatcherRewrite)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
