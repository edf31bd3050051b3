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
// report); every reload lays it out anew. The scripted server keeps a record
// of every request; it is emptied as the run goes, so that only the
// viewer's memory is measured.

#include "ReliabilityHost.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>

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

// Peak resident memory of the process (kB).
long vmHWM()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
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
        if (!QTest::qWaitForWindowExposed(v)) {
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
            w.app.deliverEvent(TavMakeEvent(621, "DIR=(reports),FNAME=day.html"));
            if (i % 100 == 0) {
                QCoreApplication::processEvents();
                fileRequests += w.backend.requestCount("day.html");
                w.backend.clearRequests();
            }
            if (i == qMin(1000, reloads)) {
                hwmFirst = vmHWM();
                heapFirst = heapInUseKb();
            }
        }
        const double reloadSec = clock.restart() / 1000.0;
        fileRequests += w.backend.requestCount("day.html");
        w.backend.clearRequests();
        const long hwmReloads = vmHWM(), heapReloads = heapInUseKb();

        for (int i = 0; i < others; ++i) {
            const QByteArray text = "DIR=(reports),FNAME=other" + QByteArray::number(i % 97) + ".html";
            w.app.deliverEvent(TavMakeEvent(i % 10 == 9 ? 622 : 621, text));
            if (i % 1000 == 0)
                QCoreApplication::processEvents();
        }
        const int otherRequests = w.backend.requestCount();
        const double otherSec = clock.restart() / 1000.0;
        const long hwmOthers = vmHWM(), heapOthers = heapInUseKb();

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
        const double clickSec = clock.restart() / 1000.0;
        const long hwmLast = vmHWM();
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

} // namespace

BENCHMARK(BM_Soak)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
