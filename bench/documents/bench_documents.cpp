// Loading a server report through the module against the toolkit alone,
// with the layout passes each costs, the time to the first painted screen,
// and a find walk through every occurrence of a frequent word.
//
// Reports: a table of N rows, 8 columns, Cyrillic text, a key link per row,
// and one small image above the table (the pass counter's probe); or N
// paragraphs of flowing text (about 330 bytes each, a key link in each)
// under the same image.
//
// Find walks (10,000 rows, and flowing text of about 1 and 5 MB, a word in
// every row or paragraph): the module's next button through all occurrences
// and round to the first; the toolkit's find and select on the same view;
// QTextDocument::find alone in a loop, on the shown document and on one
// nobody shows. Paint walks: 300 presses, each followed by its paint, on the
// module's road and on the plain road.
//
// Roads, each timed from the call until the event queue is idle:
//   module reload  - LoadServerFile on a shown window that shows the report
//                    already (the automatic update);
//   module launch  - the first LoadServerFile on a shown window;
//   module hidden  - the first LoadServerFile before the window is shown
//                    (a launch whose host shows the window afterwards), then
//                    show();
//   bare reload / launch / hidden - the same with QTextDocument::setHtml on
//                    a plain QTextEdit of the view's size;
//   bare parse     - QTextDocument::setHtml on a document nobody shows.
// The module roads wait until the prepared document is shown; its layout
// passes are made on the preparing thread and not counted. Their
// first_paint_ms is the window's first paint, which may still show the
// previous document: the heartbeat rows below time the new one's.
//
// Heartbeat rows (BM_Stall*, BM_InputDuringReload, BM_ReloadMemory): the
// GUI thread's longest stall over a load, the time until the new document
// is on screen against the layout floor and the plain road, input answered
// while a reload is prepared, and the process's peak over a reload.
//
// Touch rows (BM_RightClickAtEnd, BM_Resize, BM_WideTableAttach,
// BM_FirstScreenText, BM_CaretIdle): what an operator's touch of a shown
// long report costs the GUI thread, the module's window against a plain
// QTextEdit. Input, here and in BM_InputDuringReload, is posted from a
// thread of its own on a wall-clock schedule (InputPoster), so that it
// waits through a stall as real input does.

#include "BenchReports.h"
#include "BenchMain.h"
#include "BenchSupport.h"
#include "CTavDocumentPreparer.h"
#include "CTavHtmlDocument.h"
#include "CTavKeptLayout.h"
#include "CTavViewHtml.h"
#include "EventStamp.h"
#include "Heartbeat.h"
#include "InputPoster.h"
#include "LinkQTextEdit.h"
#include "PassCounter.h"
#include "ScriptedBackend.h"
#include "TavSettle.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <malloc.h>
#include <time.h>

namespace {

const int kLoadTimeoutMs = 180000;

// Until the window's load has settled, shown; what did not is said on
// standard error.
bool waitShown(CTavViewHtml* view, const char* what)
{
    return tavWaitOutcome(view, CTavDocumentPreparer::Shown, kLoadTimeoutMs, what);
}

QByteArray logo()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(0x1e, 0x88, 0xe5));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

// The heading of both reports: the pass counter's probe and a title.
QString heading(const QString& title)
{
    return QStringLiteral("<p><img src=\"data:image/png;base64,%1\" width=\"16\" height=\"16\"> %2</p>")
        .arg(QString::fromLatin1(logo()), title);
}

const QString& reportText(int rows)
{
    static QHash<int, QString> cache;
    auto it = cache.find(rows);
    if (it == cache.end())
        it = cache.insert(rows, tableReport(rows, heading(QStringLiteral("Сводка по подстанции «Северная» за смену"))));
    return it.value();
}

const QString& flowingText(int paragraphs)
{
    static QHash<int, QString> cache;
    auto it = cache.find(paragraphs);
    if (it == cache.end())
        it = cache.insert(paragraphs, flowingReport(paragraphs, heading(QStringLiteral("Журнал смены подстанции «Северная»"))));
    return it.value();
}

using bench::settle;

// Stamps the end of the first paint of a widget.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* widget, const QElapsedTimer* clock)
        : m_clock(clock)
    {
        widget->installEventFilter(this);
    }
    qint64 paintedAt = -1;
    qint64 paintedAtNs = -1;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && paintedAt < 0 && !m_armed) {
            m_armed = true;
            // Runs once this paint (and the flush of its window) is over.
            QTimer::singleShot(0, this, [this] {
                paintedAtNs = m_clock->nsecsElapsed();
                paintedAt = paintedAtNs / 1000000;
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer* m_clock = nullptr;
    bool m_armed = false;
};

struct Server {
    ScriptedBackend backend;
    CTavCliSes session{&backend};
    CTavCliApp app{&session};
    explicit Server(const QString& html) { backend.setFile("reports", "day.html", html.toUtf8()); }
};

enum Road { Reload = 0, Launch = 1, Hidden = 2 };

// passes < 0: not counted.
void report(benchmark::State& state, int passes, qint64 firstPaint, int iterations)
{
    if (passes >= 0)
        state.counters["passes"] = benchmark::Counter(double(passes) / iterations);
    if (firstPaint >= 0)
        state.counters["first_paint_ms"] = benchmark::Counter(double(firstPaint) / iterations);
}

void moduleLoad(benchmark::State& state, const QString& html)
{
    const Road road = Road(state.range(1));
    Server server(html);
    std::unique_ptr<CTavViewHtml> view;
    qint64 firstPaint = 0;
    int paints = 0;
    int iterations = 0;

    if (road == Reload) {
        view.reset(new CTavViewHtml(&server.app));
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) {
            state.SkipWithError("the window was not exposed");
            return;
        }
        view->LoadServerFile(QStringLiteral("reports/day.html"), false);
        if (!waitShown(view.get(), "the first load")) {
            state.SkipWithError("the first load was not shown");
            return;
        }
        settle();
    }
    for (auto _ : state) {
        if (road != Reload) {
            view.reset(new CTavViewHtml(&server.app));
            if (road == Launch) {
                view->show();
                if (!QTest::qWaitForWindowExposed(view.get())) {
                    state.SkipWithError("the window was not exposed");
                    return;
                }
            }
            settle();
        }
        // The module fills and lays out a new document on a thread of its
        // own: no counter can be installed on it before its first pass.
        LinkQTextEdit* edit = view->findChild<LinkQTextEdit*>(QStringLiteral("textEdit"));
        QElapsedTimer clock;
        FirstPaint paint(edit->viewport(), &clock);
        clock.start();
        if (!view->LoadServerFile(QStringLiteral("reports/day.html"), true)) {
            state.SkipWithError("load failed");
            break;
        }
        if (road == Hidden)
            view->show();
        // The event queue is idle while the document is prepared.
        if (!waitShown(view.get(), "the load")) {
            state.SkipWithError("the load was not shown");
            break;
        }
        settle();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (paint.paintedAt >= 0) {
            firstPaint += paint.paintedAt;
            ++paints;
        }
        ++iterations;
        edit->viewport()->removeEventFilter(&paint);
    }
    report(state, -1, road == Reload || paints == 0 ? -1 : firstPaint * iterations / paints, iterations);
}

// A plain text edit of the module view's size.
std::unique_ptr<QTextEdit> bareEdit()
{
    static QSize size;
    if (!size.isValid()) {
        Server server(reportText(0));
        CTavViewHtml view(&server.app);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("bench: the window was not exposed; its edit's size may be off");
        size = view.findChild<LinkQTextEdit*>(QStringLiteral("textEdit"))->size();
    }
    std::unique_ptr<QTextEdit> edit(new QTextEdit);
    edit->resize(size);
    return edit;
}

void bareLoad(benchmark::State& state, const QString& html)
{
    const Road road = Road(state.range(1));
    std::unique_ptr<QTextEdit> edit;
    int passes = 0;
    qint64 firstPaint = 0;
    int paints = 0;
    int iterations = 0;

    if (road == Reload) {
        edit = bareEdit();
        edit->show();
        if (!QTest::qWaitForWindowExposed(edit.get())) {
            state.SkipWithError("the edit was not exposed");
            return;
        }
        edit->document()->setHtml(html);
        settle();
    }
    for (auto _ : state) {
        if (road != Reload) {
            edit = bareEdit();
            if (road == Launch) {
                edit->show();
                if (!QTest::qWaitForWindowExposed(edit.get())) {
                    state.SkipWithError("the edit was not exposed");
                    return;
                }
            }
            settle();
        }
        PassCounter counter(edit->document());
        QElapsedTimer clock;
        FirstPaint paint(edit->viewport(), &clock);
        clock.start();
        edit->document()->setHtml(html);
        if (road == Hidden)
            edit->show();
        settle();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        passes += counter.passes;
        if (paint.paintedAt >= 0) {
            firstPaint += paint.paintedAt;
            ++paints;
        }
        ++iterations;
        edit->viewport()->removeEventFilter(&paint);
    }
    report(state, passes, road == Reload || paints == 0 ? -1 : firstPaint * iterations / paints, iterations);
}

void BM_ModuleLoad(benchmark::State& state)
{
    moduleLoad(state, reportText(int(state.range(0))));
}

void BM_ModuleLoadText(benchmark::State& state)
{
    moduleLoad(state, flowingText(int(state.range(0))));
}

void BM_BareLoad(benchmark::State& state)
{
    bareLoad(state, reportText(int(state.range(0))));
}

void BM_BareLoadText(benchmark::State& state)
{
    bareLoad(state, flowingText(int(state.range(0))));
}

void BM_BareParse(benchmark::State& state)
{
    const QString& html = reportText(int(state.range(0)));
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(html);
        benchmark::DoNotOptimize(doc.characterCount());
    }
}

// The report loaded and laid out in a shown window: where the find walks run.
struct ShownReport {
    explicit ShownReport(const QString& html)
        : server(html), view(&server.app)
    {
        view.show();
        const bool exposed = QTest::qWaitForWindowExposed(&view);
        view.LoadServerFile(QStringLiteral("reports/day.html"), false);
        ok = exposed && waitShown(&view, "the report to walk");
        settle();
        edit = view.findChild<LinkQTextEdit*>(QStringLiteral("textEdit"));
    }
    // False (the row skipped) when the report was not shown.
    bool shown(benchmark::State& state) const
    {
        if (!ok)
            state.SkipWithError("the report was not shown");
        return ok;
    }
    Server server;
    CTavViewHtml view;
    LinkQTextEdit* edit = nullptr;
    bool ok = false;
};

// QTextDocument::find alone from the start through every occurrence.
int countMatches(QTextDocument* doc)
{
    int found = 0;
    QTextCursor cursor(doc);
    for (;;) {
        cursor = doc->find(QStringLiteral("насос"), cursor);
        if (cursor.isNull())
            return found;
        ++found;
    }
}

// One forward walk through all occurrences of a word that every row (every
// paragraph) holds.
void moduleFindWalk(benchmark::State& state, const QString& html)
{
    ShownReport shown(html);
    if (!shown.shown(state))
        return;
    CTavViewHtml& view = shown.view;
    LinkQTextEdit* edit = shown.edit;
    view.m_findEdit->setText(QStringLiteral("насос"));
    int found = 0;
    for (auto _ : state) {
        edit->moveCursor(QTextCursor::Start);
        found = 0;
        int first = -1;
        for (;;) {
            view.OnActNextClick(false);
            const int at = edit->textCursor().selectionStart();
            if (at == first)
                break;
            if (first < 0)
                first = at;
            ++found;
        }
    }
    state.counters["found"] = found;
}

// The toolkit's own find-and-select on the same view: what each press has
// to pay at least (the match becomes the view's selection and is scrolled to).
void viewFindWalk(benchmark::State& state, const QString& html)
{
    ShownReport shown(html);
    if (!shown.shown(state))
        return;
    LinkQTextEdit* edit = shown.edit;
    QTextDocument* doc = edit->document();
    int found = 0;
    for (auto _ : state) {
        edit->moveCursor(QTextCursor::Start);
        found = 0;
        for (;;) {
            const QTextCursor match = doc->find(QStringLiteral("насос"), edit->textCursor());
            if (match.isNull())
                break;
            edit->setTextCursor(match);
            ++found;
        }
    }
    state.counters["found"] = found;
}

void bareFindWalk(benchmark::State& state, const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    int found = 0;
    for (auto _ : state)
        found = countMatches(&doc);
    state.counters["found"] = found;
}

// QTextDocument::find alone on the module's shown document: laid out, so each
// match's cursor computes its x on the match's line (shaping it first).
void shownFindWalk(benchmark::State& state, const QString& html)
{
    ShownReport shown(html);
    if (!shown.shown(state))
        return;
    int found = 0;
    for (auto _ : state)
        found = countMatches(shown.edit->document());
    state.counters["found"] = found;
}

// 300 presses as an operator makes them, each followed by the paint it asks
// for: the module's next button, or the plain road (find from the view's
// cursor, setTextCursor with the viewport's updates on).
void findPaintWalk(benchmark::State& state, const QString& html, bool module)
{
    ShownReport shown(html);
    if (!shown.shown(state))
        return;
    CTavViewHtml& view = shown.view;
    LinkQTextEdit* edit = shown.edit;
    QTextDocument* doc = edit->document();
    view.m_findEdit->setText(QStringLiteral("насос"));
    for (auto _ : state) {
        edit->moveCursor(QTextCursor::Start);
        for (int i = 0; i < 300; ++i) {
            if (module)
                view.OnActNextClick(false);
            else
                edit->setTextCursor(doc->find(QStringLiteral("насос"), edit->textCursor()));
            QCoreApplication::sendPostedEvents();   // the paint
        }
    }
}

void BM_ModuleFindWalk(benchmark::State& state)
{
    moduleFindWalk(state, reportText(int(state.range(0))));
}

void BM_ViewFindWalk(benchmark::State& state)
{
    viewFindWalk(state, reportText(int(state.range(0))));
}

void BM_BareFindWalk(benchmark::State& state)
{
    bareFindWalk(state, reportText(int(state.range(0))));
}

void BM_ShownFindWalk(benchmark::State& state)
{
    shownFindWalk(state, reportText(int(state.range(0))));
}

void BM_ShownFindWalkText(benchmark::State& state)
{
    shownFindWalk(state, flowingText(int(state.range(0))));
}

void BM_ModuleFindPaintWalk(benchmark::State& state)
{
    findPaintWalk(state, state.range(1) ? flowingText(int(state.range(0))) : reportText(int(state.range(0))), true);
}

void BM_PlainFindPaintWalk(benchmark::State& state)
{
    findPaintWalk(state, state.range(1) ? flowingText(int(state.range(0))) : reportText(int(state.range(0))), false);
}

void BM_ModuleFindWalkText(benchmark::State& state)
{
    moduleFindWalk(state, flowingText(int(state.range(0))));
}

void BM_BareFindWalkText(benchmark::State& state)
{
    bareFindWalk(state, flowingText(int(state.range(0))));
}

void loadArgs(benchmark::internal::Benchmark* b)
{
    for (int road : {Reload, Launch, Hidden}) {
        for (int rows : {1000, 10000})
            b->Args({rows, road});
    }
}

// ---- Reloads timed by a 1 ms heartbeat of the GUI thread ----
//
// Each load runs in a window of an operator's size, shown. From the load
// call until the new document's first paint is over and the document it
// replaced has been destroyed, the GUI thread ticks every millisecond; the
// longest gap between ticks is the longest it kept an input event or a
// paint waiting (stall_ms; stall_load_ms up to the document being shown,
// stall_paint_ms after it: its first paint, the old document's end).
// retire_ms is the gap the replaced document was destroyed in (deleted
// later, from the event loop; a launch replaces none), delete_ms its part
// from the destruction's start on (the deletion, and what followed it in
// that turn). shown_ms is the time from the call until the load settled as
// shown (on the plain road setDocument's return), screen_ms until the new
// document is on screen, paint_ms from its being shown until its first
// paint is over. The floor is what the document needs at least: the same
// html filled into a QTextDocument nobody shows and laid out once at the
// width the view lays it out at; x_floor = screen_ms over it. The plain
// road is a plain QTextEdit of the view's size fed a new document (setHtml,
// then setDocument, the previous one deleted).

const QSize kWindowSize(1100, 780);

double msSince(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// A module window of the operator's size, shown, not yet loaded.
std::unique_ptr<CTavViewHtml> shownWindow(CTavCliApp* app)
{
    std::unique_ptr<CTavViewHtml> view(new CTavViewHtml(app));
    view->resize(kWindowSize);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        qWarning("window not exposed");
    settle();
    return view;
}

LinkQTextEdit* textEditOf(CTavViewHtml* view)
{
    return view->findChild<LinkQTextEdit*>(QStringLiteral("textEdit"));
}

// The module view's size in a window of the operator's size, and the width
// it lays a long document out at (the vertical bar shown).
struct ViewGeometry {
    QSize editSize;
    qreal layoutWidth = 0;
};

const ViewGeometry& viewGeometry()
{
    static ViewGeometry geometry;
    if (geometry.editSize.isEmpty()) {
        Server server(reportText(1000));
        std::unique_ptr<CTavViewHtml> view = shownWindow(&server.app);
        view->LoadServerFile(QStringLiteral("reports/day.html"), false);
        // Every heartbeat row is measured against it: without it none is.
        if (!waitShown(view.get(), "the report the view is measured with"))
            qFatal("the view's geometry cannot be measured");
        settle();
        geometry.editSize = textEditOf(view.get())->size();
        geometry.layoutWidth = view->m_document->pageSize().width();
    }
    return geometry;
}

struct Floor {
    double parseMs = 0;
    double layoutMs = 0;
    int passes = 0;
    double ms() const { return parseMs + layoutMs; }
};

// The floor of one html, measured once per process (the rows of a size share it).
const Floor& floorOf(const QString& html)
{
    static QHash<const QString*, Floor> cache;
    auto it = cache.find(&html);
    if (it != cache.end())
        return it.value();
    const qreal width = viewGeometry().layoutWidth;
    Floor floor;
    QTextDocument doc;
    PassCounter counter(&doc);
    QElapsedTimer clock;
    clock.start();
    doc.setHtml(html);
    floor.parseMs = msSince(clock);
    clock.start();
    doc.setPageSize(QSizeF(width, -1));
    benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
    floor.layoutMs = msSince(clock);
    floor.passes = counter.passes;
    return cache.insert(&html, floor).value();
}

struct LoadFigures {
    double callMs = 0;       // the load call itself (fetch, unpack, hand over)
    double attachMs = -1;    // the attach on the GUI thread (module road)
    double shownMs = -1;
    double screenMs = -1;
    double earlyMs = -1;     // the first paint of the first screen's picture (none: -1)
    double stallMs = 0;
    double stallLoadMs = 0;
    double stallPaintMs = 0;
    double retireMs = -1;    // the gap the replaced document went in
    double deleteMs = -1;    // that gap from the destruction's start
    int skipped = 0;         // relayouts the kept layout skipped
};

// Summed over the iterations of a row; the longest stalls kept.
struct LoadTotals {
    LoadFigures sum;
    LoadFigures worst;
    int count = 0;

    void add(const LoadFigures& f)
    {
        sum.callMs += f.callMs;
        sum.attachMs += f.attachMs;
        sum.shownMs += f.shownMs;
        sum.screenMs += f.screenMs;
        sum.skipped += f.skipped;
        worst.stallMs = std::max(worst.stallMs, f.stallMs);
        worst.stallLoadMs = std::max(worst.stallLoadMs, f.stallLoadMs);
        worst.stallPaintMs = std::max(worst.stallPaintMs, f.stallPaintMs);
        worst.retireMs = std::max(worst.retireMs, f.retireMs);
        worst.deleteMs = std::max(worst.deleteMs, f.deleteMs);
        ++count;
    }

    void report(benchmark::State& state, const Floor& floor, bool attach) const
    {
        if (count == 0)
            return;
        const double screen = sum.screenMs / count;
        state.counters["stall_ms"] = worst.stallMs;
        state.counters["stall_load_ms"] = worst.stallLoadMs;
        state.counters["stall_paint_ms"] = worst.stallPaintMs;
        if (worst.retireMs >= 0) {
            state.counters["retire_ms"] = worst.retireMs;
            state.counters["delete_ms"] = worst.deleteMs;
        }
        state.counters["shown_ms"] = sum.shownMs / count;
        state.counters["call_ms"] = sum.callMs / count;
        if (attach)
            state.counters["attach_ms"] = sum.attachMs / count;
        state.counters["paint_ms"] = (sum.screenMs - sum.shownMs) / count;
        state.counters["floor_ms"] = floor.ms();
        state.counters["x_floor"] = screen / floor.ms();
        state.counters["skipped"] = double(sum.skipped) / count;
    }
};

// One LoadServerFile into a shown window, until the new document's first
// paint is over and the document it replaced has been destroyed; false
// (what went wrong in failure) when that does not come.
bool moduleLoadOnce(CTavViewHtml* view, Heartbeat& heartbeat, LoadFigures* figures, const char** failure)
{
    LinkQTextEdit* edit = textEditOf(view);
    CTavDocumentPreparer* preparer = view->m_preparer;
    QElapsedTimer clock;
    // The attach runs where the worker's end arrives: the preparer's
    // wake-up descriptor (or, without one, a queued call).
    auto* wake = preparer->findChild<QSocketNotifier*>();
    EventStamp jobEnded(wake ? static_cast<QObject*>(wake) : preparer, wake ? QEvent::SockAct : QEvent::MetaCall, &clock);
    std::unique_ptr<FirstPaint> paint;
    // A long text's first screen may come as a picture before the document.
    std::unique_ptr<FirstPaint> early;
    if (QWidget* picture = edit->findChild<QWidget*>(QStringLiteral("earlyScreen")))
        early.reset(new FirstPaint(picture, &clock));
    bool settled = false;
    const QMetaObject::Connection shown = QObject::connect(preparer, &CTavDocumentPreparer::settled, [&](CTavDocumentPreparer::Outcome outcome) {
        settled = true;
        if (outcome != CTavDocumentPreparer::Shown)
            return;
        figures->shownMs = msSince(clock);
        heartbeat.mark();
        paint.reset(new FirstPaint(edit->viewport(), &clock));
    });
    const QPointer<QTextDocument> replaced = preparer->shownDocument();
    const bool replaces = !replaced.isNull();
    QMetaObject::Connection retired;
    if (replaces)
        retired = QObject::connect(replaced.data(), &QObject::destroyed, [&heartbeat] { heartbeat.note(); });
    const int skipped = CTavKeptLayout::skippedRelayouts();
    clock.start();
    heartbeat.start();
    const bool loaded = view->LoadServerFile(QStringLiteral("reports/day.html"), true);
    figures->callMs = msSince(clock);
    const auto over = [&] {
        const bool gone = !replaces || (replaced.isNull() && heartbeat.notedMs() >= 0);
        return (settled && !paint) || (paint && paint->paintedAtNs >= 0 && gone);
    };
    const bool ended = loaded && heartbeat.run(over, kLoadTimeoutMs);
    heartbeat.stop();
    QObject::disconnect(shown);
    QObject::disconnect(retired);
    *failure = !loaded                               ? "the load call failed"
               : !settled                            ? "the load did not settle in time"
               : !paint                              ? "the load did not settle as shown"
               : !ended && paint->paintedAtNs < 0    ? "the new document was not painted in time"
               : !ended                              ? "the replaced document was not destroyed in time"
                                                     : nullptr;
    if (*failure)
        return false;
    figures->retireMs = replaces ? heartbeat.notedMs() : -1;
    figures->deleteMs = replaces ? heartbeat.notedTailMs() : -1;
    figures->screenMs = paint->paintedAtNs / 1e6;
    figures->earlyMs = early && early->paintedAtNs >= 0 ? early->paintedAtNs / 1e6 : -1;
    figures->attachMs = figures->shownMs - jobEnded.at;
    figures->stallMs = heartbeat.longestMs();
    const QList<double> phases = heartbeat.phasesMs();
    figures->stallLoadMs = phases.value(0);
    figures->stallPaintMs = phases.value(1);
    figures->skipped = CTavKeptLayout::skippedRelayouts() - skipped;
    return true;
}

// The kept layout on (1) or off (0, the public road) for one row.
struct KeptLayoutScope {
    explicit KeptLayoutScope(bool kept) { CTavKeptLayout::setEnabled(kept); }
    ~KeptLayoutScope() { CTavKeptLayout::setEnabled(true); }
};

// Arguments: size, road (Reload or Launch), kept layout (1) or public road (0).
void moduleStall(benchmark::State& state, const QString& html)
{
    const Road road = Road(state.range(1));
    const Floor& floor = floorOf(html);
    KeptLayoutScope kept(state.range(2) != 0);
    if (state.range(2) != 0 && !CTavKeptLayout::available()) {
        state.SkipWithError("kept layout not built in");
        return;
    }
    Server server(html);
    std::unique_ptr<CTavViewHtml> view;
    Heartbeat heartbeat;
    LoadTotals totals;
    for (auto _ : state) {
        state.PauseTiming();
        if (road == Launch || !view) {
            view.reset();
            view = shownWindow(&server.app);
            if (road == Reload) {
                view->LoadServerFile(QStringLiteral("reports/day.html"), false);
                if (!waitShown(view.get(), "the first load")) {
                    state.SkipWithError("the first load was not shown");
                    return;
                }
                settle();
            }
        }
        // The previous documents deleted: their threads run no longer.
        CTavDocumentPreparer::waitForWorkers();
        state.ResumeTiming();
        LoadFigures figures;
        const char* failure = nullptr;
        if (!moduleLoadOnce(view.get(), heartbeat, &figures, &failure)) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(figures.screenMs / 1e3);
        totals.add(figures);
        settle();
    }
    view.reset();
    CTavDocumentPreparer::waitForWorkers();
    totals.report(state, floor, true);
}

// Arguments: size, road (Reload or Launch).
void plainStall(benchmark::State& state, const QString& html)
{
    const Road road = Road(state.range(1));
    const Floor& floor = floorOf(html);
    const QSize size = viewGeometry().editSize;
    std::unique_ptr<QTextEdit> edit;
    Heartbeat heartbeat;
    LoadTotals totals;
    auto feed = [&] {
        // The edit's own first document goes with setDocument.
        QPointer<QTextDocument> old = edit->document();
        auto* doc = new QTextDocument(edit.get());
        doc->setHtml(html);
        edit->setDocument(doc);
        delete old;
    };
    for (auto _ : state) {
        if (road == Launch || !edit) {
            edit.reset(new QTextEdit);
            edit->resize(size);
            edit->show();
            if (!QTest::qWaitForWindowExposed(edit.get()))
                qWarning("window not exposed");
            if (road == Reload)
                feed();
            settle();
        }
        LoadFigures figures;
        QElapsedTimer clock;
        clock.start();
        heartbeat.start();
        feed();
        figures.shownMs = figures.callMs = msSince(clock);
        heartbeat.mark();
        FirstPaint paint(edit->viewport(), &clock);
        const bool painted = heartbeat.run([&] { return paint.paintedAtNs >= 0; }, kLoadTimeoutMs);
        heartbeat.stop();
        if (!painted) {
            state.SkipWithError("not painted in time");
            return;
        }
        figures.screenMs = paint.paintedAtNs / 1e6;
        figures.stallMs = heartbeat.longestMs();
        figures.stallLoadMs = heartbeat.phasesMs().value(0);
        figures.stallPaintMs = heartbeat.phasesMs().value(1);
        state.SetIterationTime(figures.screenMs / 1e3);
        totals.add(figures);
        edit->viewport()->removeEventFilter(&paint);
        settle();
    }
    totals.report(state, floor, false);
}

void layoutFloor(benchmark::State& state, const QString& html)
{
    for (auto _ : state) {
        const Floor& floor = floorOf(html);
        state.SetIterationTime(floor.ms() / 1e3);
        state.counters["parse_ms"] = floor.parseMs;
        state.counters["layout_ms"] = floor.layoutMs;
        state.counters["passes"] = floor.passes;
    }
}

void BM_StallModule(benchmark::State& state)
{
    moduleStall(state, reportText(int(state.range(0))));
}

void BM_StallModuleText(benchmark::State& state)
{
    moduleStall(state, flowingText(int(state.range(0))));
}

void BM_StallPlain(benchmark::State& state)
{
    plainStall(state, reportText(int(state.range(0))));
}

void BM_StallPlainText(benchmark::State& state)
{
    plainStall(state, flowingText(int(state.range(0))));
}

void BM_StallFloor(benchmark::State& state)
{
    layoutFloor(state, reportText(int(state.range(0))));
}

void BM_StallFloorText(benchmark::State& state)
{
    layoutFloor(state, flowingText(int(state.range(0))));
}

// The key link under pos (viewport coordinates), found by the module view's
// own lookup, or for a plain edit the same way (by position: constant time,
// unlike anchorAt, which would make the search for a link cost more than
// the click).
QString keyLinkUnder(QTextEdit* edit, const QPoint& pos)
{
    if (auto* view = qobject_cast<LinkQTextEdit*>(edit)) {
        const QString href = view->anchorUnder(pos);
        return href.startsWith(QLatin1String("keylink=")) ? href : QString();
    }
    const QPoint offset(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    QTextDocument* doc = edit->document();
    const int at = doc->documentLayout()->hitTest(QPointF(pos + offset), Qt::ExactHit);
    if (at < 0)
        return QString();
    const QTextBlock block = doc->findBlock(at);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(at)) {
            const QString href = it.fragment().charFormat().anchorHref();
            return href.startsWith(QLatin1String("keylink=")) ? href : QString();
        }
    }
    return QString();
}

// A point on a key link in rows of the viewport (y from top to bottom), or
// a null point.
QPoint keyLinkPoint(QTextEdit* edit, int top, int bottom)
{
    QWidget* viewport = edit->viewport();
    for (int y = top; y < bottom; y += 3) {
        for (int x = 8; x < viewport->width() / 2; x += 4) {
            if (!keyLinkUnder(edit, QPoint(x, y)).isEmpty())
                return QPoint(x + 2, y);
        }
    }
    return QPoint();
}

// ---- Input on the shown document while a long reload is prepared ----
//
// Every 40 ms until the new document is shown, posted from a thread of its
// own (InputPoster) on the wall clock, alternately: a scroll (the vertical
// bar's setValue, a queued call) and a right click on a key link of the
// shown document (a queued call that finds a link with the view's own
// constant-time lookup and posts the press, the context-menu event, a check
// that closes the menu the module opened, and the release). Each is timed
// from posting until handled: the scroll's setValue has returned
// (scroll_ms) and its paint is over (scroll_paint_ms); the module's menu is
// open (menu_ms). menus counts the clicks that opened one.
void BM_InputDuringReload(benchmark::State& state)
{
    const QString& html = reportText(int(state.range(0)));
    Server server(html);
    std::unique_ptr<CTavViewHtml> view = shownWindow(&server.app);
    view->LoadServerFile(QStringLiteral("reports/day.html"), false);
    if (!waitShown(view.get(), "the first load")) {
        state.SkipWithError("the first load was not shown");
        return;
    }
    settle();
    CTavDocumentPreparer::waitForWorkers();
    LinkQTextEdit* edit = textEditOf(view.get());
    QWidget* viewport = edit->viewport();
    QScrollBar* bar = edit->verticalScrollBar();
    // What the shown document scrolls over while its reload is prepared.
    const int barMaximum = std::max(1, bar->maximum());

    struct Scroll {
        double posted = -1, handled = -1;
        std::unique_ptr<FirstPaint> paint;
    };
    struct Click {
        double posted = -1, handled = -1;
        bool menu = false;
    };
    std::vector<std::unique_ptr<Scroll>> scrolls;
    std::vector<std::unique_ptr<Click>> clicks;
    // Posted so far; each joins scrolls or clicks when its call runs.
    std::atomic<int> posted{0};
    Heartbeat heartbeat;

    for (auto _ : state) {
        scrolls.clear();
        clicks.clear();
        posted = 0;
        QElapsedTimer clock;
        clock.start();
        heartbeat.start();
        if (!view->LoadServerFile(QStringLiteral("reports/day.html"), true)) {
            state.SkipWithError("load failed");
            return;
        }
        // From the poster's thread every 40 ms until the new document is
        // shown, whatever the GUI thread is doing; stopped below.
        InputPoster poster(&clock);
        poster.start(40, 40, -1, [&](int step) {
            ++posted;
            if (step % 2 == 0) {
                auto* scroll = new Scroll;
                const int value = ((step + 1) * 997) % barMaximum;
                scroll->posted = msSince(clock);
                QMetaObject::invokeMethod(bar, [&, scroll, value] {
                    scrolls.emplace_back(scroll);
                    bar->setValue(value);
                    scroll->handled = msSince(clock);
                    scroll->paint.reset(new FirstPaint(viewport, &clock));
                }, Qt::QueuedConnection);
                return;
            }
            auto* click = new Click;
            click->posted = msSince(clock);
            // Aimed when its turn comes, at a key link of what is shown then
            // (the view's own lookup: constant time), and clicked there.
            QMetaObject::invokeMethod(viewport, [&, click] {
                clicks.emplace_back(click);
                QPoint at = keyLinkPoint(edit, 40, viewport->height() / 2);
                if (at.isNull())
                    at = QPoint(viewport->width() / 3, viewport->height() / 3);
                const QPoint global = viewport->mapToGlobal(at);
                QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::RightButton,
                                                                      Qt::RightButton, Qt::NoModifier));
                QCoreApplication::postEvent(viewport, new QContextMenuEvent(QContextMenuEvent::Mouse, at, global));
                QMetaObject::invokeMethod(viewport, [&, click] {
                    click->handled = msSince(clock);
                    if (QWidget* popup = QApplication::activePopupWidget()) {
                        click->menu = popup == view->m_contextMenu;
                        popup->close();
                    }
                }, Qt::QueuedConnection);
                QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::RightButton,
                                                                      Qt::NoButton, Qt::NoModifier));
            }, Qt::QueuedConnection);
        });
        // The heartbeat ticks on in the wait's event loop too.
        const bool shown = waitShown(view.get(), "the reload under input");
        poster.stop();
        // What the poster posted last is handled in the run below.
        const bool done = shown && heartbeat.run([&] {
            if (int(scrolls.size() + clicks.size()) < posted)
                return false;
            for (const auto& s : scrolls) {
                if (s->handled < 0 || s->paint->paintedAtNs < 0)
                    return false;
            }
            for (const auto& c : clicks) {
                if (c->handled < 0)
                    return false;
            }
            return true;
        }, kLoadTimeoutMs);
        heartbeat.stop();
        if (!done) {
            state.SkipWithError(shown ? "the input was not answered in time" : "the reload was not shown");
            return;
        }
        state.SetIterationTime(msSince(clock) / 1e3);
    }
    double scrollMax = 0, scrollSum = 0, paintMax = 0, menuMax = 0, menuSum = 0;
    int menus = 0;
    for (const auto& s : scrolls) {
        scrollMax = std::max(scrollMax, s->handled - s->posted);
        scrollSum += s->handled - s->posted;
        paintMax = std::max(paintMax, s->paint->paintedAtNs / 1e6 - s->posted);
    }
    for (const auto& c : clicks) {
        menuMax = std::max(menuMax, c->handled - c->posted);
        menuSum += c->handled - c->posted;
        menus += c->menu ? 1 : 0;
    }
    state.counters["scrolls"] = double(scrolls.size());
    state.counters["scroll_max_ms"] = scrollMax;
    state.counters["scroll_mean_ms"] = scrolls.empty() ? 0 : scrollSum / scrolls.size();
    state.counters["scroll_paint_max_ms"] = paintMax;
    state.counters["clicks"] = double(clicks.size());
    state.counters["menus"] = menus;
    state.counters["menu_max_ms"] = menuMax;
    state.counters["menu_mean_ms"] = clicks.empty() ? 0 : menuSum / clicks.size();
    state.counters["stall_ms"] = heartbeat.longestMs();
    view.reset();
    CTavDocumentPreparer::waitForWorkers();
}

// ---- Peak memory over a reload ----
//
// base: a shown window with nothing loaded (the report's text already held
// by the stand-in server and this program). doc_mb: what one QTextDocument
// of the report, filled and laid out, adds to the process. window_mb: what
// the report shown in the window adds (the document, the window's copy of
// the text). peak_mb: the process's high-water mark over a reload of the
// shown report above base (the mark reset just before); x_doc = peak_mb over
// doc_mb. Freed memory given back (malloc_trim) before each reading.
double residentMb()
{
    malloc_trim(0);
    return bench::vmRSS() / 1024.0;
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

void BM_ReloadMemory(benchmark::State& state)
{
    const QString& html = reportText(int(state.range(0)));
    const qreal width = viewGeometry().layoutWidth;
    for (auto _ : state) {
        Server server(html);
        CTavDocumentPreparer::waitForWorkers();
        double docMb = 0;
        {
            const double before = residentMb();
            QTextDocument doc;
            doc.setHtml(html);
            doc.setPageSize(QSizeF(width, -1));
            benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
            docMb = residentMb() - before;
        }
        std::unique_ptr<CTavViewHtml> view = shownWindow(&server.app);
        const double base = residentMb();
        view->LoadServerFile(QStringLiteral("reports/day.html"), false);
        if (!waitShown(view.get(), "the first load")) {
            state.SkipWithError("the first load was not shown");
            return;
        }
        settle();
        CTavDocumentPreparer::waitForWorkers();
        const double window = residentMb() - base;
        if (!resetPeak()) {
            state.SkipWithError("cannot reset the peak (/proc/self/clear_refs)");
            return;
        }
        view->LoadServerFile(QStringLiteral("reports/day.html"), true);
        if (!waitShown(view.get(), "the reload")) {
            state.SkipWithError("the reload was not shown");
            return;
        }
        settle();
        CTavDocumentPreparer::waitForWorkers();
        const double peak = bench::vmHWM() / 1024.0 - base;
        state.counters["doc_mb"] = docMb;
        state.counters["window_mb"] = window;
        state.counters["peak_mb"] = peak;
        state.counters["x_doc"] = peak / docMb;
        state.counters["after_mb"] = residentMb() - base;
        view.reset();
        CTavDocumentPreparer::waitForWorkers();
    }
}

// ---- The caret blinking in a long report, nothing else happening ----
//
// The caret in the last cell of the table, the view focused in an active
// window; for kIdleSpellMs the GUI thread runs the event loop and nothing
// else. cpu_pct is the GUI thread's CPU time over the spell (per cent of
// one core), paints the viewport's paints in it (the caret's blinks).
// module 1: the module's window, the report loaded through it; module 0: a
// plain QTextEdit of the view's size, the same html set on it.

const int kIdleSpellMs = 5000;

double threadCpuMs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The caret into the last cell of the document's last table, scrolled to.
bool caretToLastCell(QTextEdit* edit)
{
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    while (!cursor.currentTable() && cursor.movePosition(QTextCursor::PreviousBlock)) {
    }
    if (!cursor.currentTable())
        return false;
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
    return true;
}

// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// What a touch of a shown report is measured on: the module's window with
// the report loaded through it (module), or a plain QTextEdit of the
// module view's size with the same html set (not module).
struct Subject {
    Subject(const QString& html, bool module, QSize windowSize)
        : server(html)
    {
        if (module) {
            view = shownWindow(&server.app);
            view->resize(windowSize);
            view->LoadServerFile(QStringLiteral("reports/day.html"), false);
            ok = waitShown(view.get(), "the report");
            edit = textEditOf(view.get());
        } else {
            plain.reset(new QTextEdit);
            plain->resize(editSizeAt(windowSize));
            plain->setHtml(html);
            plain->show();
            ok = QTest::qWaitForWindowExposed(plain.get());
            edit = plain.get();
        }
        settle();
        CTavDocumentPreparer::waitForWorkers();
    }
    ~Subject()
    {
        view.reset();
        CTavDocumentPreparer::waitForWorkers();
    }
    // False (the row skipped) when the report was not shown.
    bool shown(benchmark::State& state) const
    {
        if (!ok)
            state.SkipWithError("the report was not shown");
        return ok;
    }
    bool pending() const { return view && view->m_preparer->isPending(); }

    // The module view's size in a window of the given size.
    static QSize editSizeAt(QSize windowSize)
    {
        static QHash<QString, QSize> sizes;
        const QString key = QStringLiteral("%1x%2").arg(windowSize.width()).arg(windowSize.height());
        if (!sizes.contains(key)) {
            Server server(reportText(0));
            std::unique_ptr<CTavViewHtml> window = shownWindow(&server.app);
            window->resize(windowSize);
            settle();
            sizes.insert(key, textEditOf(window.get())->size());
        }
        return sizes.value(key);
    }

    Server server;
    std::unique_ptr<CTavViewHtml> view;
    std::unique_ptr<QTextEdit> plain;
    QTextEdit* edit = nullptr;
    bool ok = false;
};

void BM_CaretIdle(benchmark::State& state)
{
    Subject subject(reportText(int(state.range(0))), state.range(1) != 0, kWindowSize);
    if (!subject.shown(state))
        return;
    QTextEdit* edit = subject.edit;
    QWidget* window = edit->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("window not active");
    edit->setFocus();
    if (!caretToLastCell(edit)) {
        state.SkipWithError("no table");
        return;
    }
    settle();
    for (auto _ : state) {
        PaintCount count(edit->viewport());
        QEventLoop loop;
        QTimer::singleShot(kIdleSpellMs, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        loop.exec();
        const double spent = threadCpuMs() - cpu;
        state.counters["cpu_pct"] = 100.0 * spent / msSince(clock);
        state.counters["paints"] = count.paints;
        state.counters["focus"] = edit->hasFocus() ? 1 : 0;
    }
}

// ---- Touches of a shown long report, input from another thread ----
//
// The input of these rows comes from an InputPoster: posted from a thread
// of its own on a wall-clock schedule, it waits in the GUI thread's queue
// through a stall as an operator's input does. The GUI thread's 1 ms
// heartbeat runs from the first input until the touch is over: its handler
// has run, the view has painted after it, no preparation is pending and
// for kQuietMs nothing was painted. stall_ms is the heartbeat's longest
// gap (the longest an input or a paint would have waited), over_ms the
// time from the first input until the last paint the touch caused (0: it
// painted nothing).
// module 1: the module's window; module 0: a plain QTextEdit of the module
// view's size, the same html set on it.
//
// BM_RightClickAtEnd/size/module: the report scrolled to its end, a right
// click on a key link in the lower half of the view (press, context-menu
// request, release); menu_ms from posting the press until a menu was open
// (menus: 1 if one was).
// BM_Resize/size/module: the window (the plain edit) from the module's size,
// 990 x 602, to 1100 x 780, as a window system resizes it; over only once
// the report is laid out for the new width (relaid_ms; replaced 1: by a
// document laid out elsewhere, 0: its own layout), width its layout's.
// BM_WideTableAttach/module: a shown window given a short but very wide
// report: a table of about 640 bytes whose cells span as many columns and
// rows as a server may ask for (the load is the input; module 0 sets the
// html on a shown plain edit).
//
// The caret rows (BM_CaretIdle) and the first screen of flowing text
// (BM_FirstScreenText) need no input and measure the same two subjects.

const int kQuietMs = 300;
const QSize kModuleWindowSize(990, 602);

// Stamps the paints of a widget on a clock.
class PaintLog : public QObject {
public:
    PaintLog(QWidget* widget, const QElapsedTimer* clock)
        : m_clock(clock)
    {
        widget->installEventFilter(this);
    }
    int paints = 0;
    double lastMs = -1;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastMs = msSince(*m_clock);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer* m_clock;
};

// Runs the heartbeat until the input was handled (handledMs() from then
// on), a paint came after it (painted), no preparation is pending and
// nothing was painted for kQuietMs; false on the time-out.
bool runUntilQuiet(Heartbeat& heartbeat, const QElapsedTimer& clock, const PaintLog& log, const Subject& subject,
                   const std::function<double()>& handledMs, bool painted = true)
{
    return heartbeat.run([&] {
        const double handled = handledMs();
        if (handled < 0 || (painted && log.lastMs < handled) || subject.pending())
            return false;
        return msSince(clock) - std::max(handled, log.lastMs) >= kQuietMs;
    }, kLoadTimeoutMs);
}

// A right click at a point of the viewport, posted from the poster's
// thread: press, context-menu request, a call that notes the menu and
// closes it, release. The call runs once the request has been handled
// (the plain edit's own menu runs a nested loop: the call runs in it).
void postRightClick(QTextEdit* edit, QPoint at, const QElapsedTimer* clock, double* menuAt, bool* menu)
{
    QWidget* viewport = edit->viewport();
    const QPoint global = viewport->mapToGlobal(at);
    QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::RightButton,
                                                          Qt::RightButton, Qt::NoModifier));
    QCoreApplication::postEvent(viewport, new QContextMenuEvent(QContextMenuEvent::Mouse, at, global));
    QMetaObject::invokeMethod(viewport, [clock, menuAt, menu] {
        *menuAt = msSince(*clock);
        if (QWidget* popup = QApplication::activePopupWidget()) {
            *menu = true;
            popup->close();
        }
    }, Qt::QueuedConnection);
    QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::RightButton,
                                                          Qt::NoButton, Qt::NoModifier));
}

void touchCounters(benchmark::State& state, const Heartbeat& heartbeat, double firstPostMs, const PaintLog& log)
{
    state.counters["stall_ms"] = heartbeat.longestMs();
    state.counters["over_ms"] = log.lastMs < firstPostMs ? 0 : log.lastMs - firstPostMs;
}

void BM_RightClickAtEnd(benchmark::State& state)
{
    Subject subject(reportText(int(state.range(0))), state.range(1) != 0, kModuleWindowSize);
    if (!subject.shown(state))
        return;
    QTextEdit* edit = subject.edit;
    // The object menu needs the host's tables; the module's menu opens
    // without them all the same.
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    settle();
    const QPoint at = keyLinkPoint(edit, edit->viewport()->height() / 2, edit->viewport()->height() - 4);
    if (at.isNull()) {
        state.SkipWithError("no key link in the lower half of the view");
        return;
    }
    Heartbeat heartbeat;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PaintLog log(edit->viewport(), &clock);
        double menuAt = -1;
        bool menu = false;
        InputPoster poster(&clock);
        heartbeat.start();
        poster.start(20, 0, 1, [&](int) { postRightClick(edit, at, &clock, &menuAt, &menu); });
        // A right press leaves the caret where it is: nothing need be painted.
        const bool over = runUntilQuiet(heartbeat, clock, log, subject, [&] { return menuAt; }, false);
        heartbeat.stop();
        poster.stop();
        if (!over) {
            state.SkipWithError("the click was not answered in time");
            return;
        }
        const double posted = poster.postedMs().front();
        state.SetIterationTime((menuAt - posted) / 1e3);
        touchCounters(state, heartbeat, posted, log);
        state.counters["menu_ms"] = menuAt - posted;
        state.counters["menus"] = menu ? 1 : 0;
    }
}

void BM_Resize(benchmark::State& state)
{
    const bool module = state.range(1) != 0;
    Subject subject(reportText(int(state.range(0))), module, kModuleWindowSize);
    if (!subject.shown(state))
        return;
    QWidget* window = subject.edit->window();
    const QSize to = module ? kWindowSize : Subject::editSizeAt(kWindowSize);
    Heartbeat heartbeat;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PaintLog log(subject.edit->viewport(), &clock);
        double resizedAt = -1;
        InputPoster poster(&clock);
        heartbeat.start();
        poster.start(20, 0, 1, [&](int) {
            QMetaObject::invokeMethod(window, [&] {
                window->resize(to);
                resizedAt = msSince(clock);
            }, Qt::QueuedConnection);
        });
        // Over once the report is laid out for the new width: replaced by
        // a document laid out for it, or its own layout changed width.
        const QTextDocument* before = subject.edit->document();
        const qreal widthBefore = before->documentLayout()->documentSize().width();
        double relaidAt = -1;
        bool replaced = false;
        const bool over = runUntilQuiet(heartbeat, clock, log, subject, [&] {
            QTextDocument* doc = subject.edit->document();
            if (relaidAt < 0 && resizedAt >= 0
                && (doc != before || doc->documentLayout()->documentSize().width() != widthBefore)) {
                relaidAt = msSince(clock);
                replaced = doc != before;
            }
            return relaidAt;
        });
        heartbeat.stop();
        poster.stop();
        if (!over) {
            state.SkipWithError("the resize was not over in time");
            return;
        }
        const double posted = poster.postedMs().front();
        state.SetIterationTime((log.lastMs - posted) / 1e3);
        touchCounters(state, heartbeat, posted, log);
        state.counters["handled_ms"] = resizedAt - posted;
        state.counters["relaid_ms"] = relaidAt - posted;
        state.counters["replaced"] = replaced ? 1 : 0;
        state.counters["width"] = subject.edit->document()->documentLayout()->documentSize().width();
    }
}

// A table of about 640 bytes whose cells span the most a server may ask.
QString wideTable()
{
    QString html = QStringLiteral("<html><body><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
    for (int i = 0; html.size() < 560; ++i) {
        html += i % 2 == 0 ? QStringLiteral("<tr><td colspan=\"1000\">Итог %1</td></tr>").arg(i)
                           : QStringLiteral("<tr><td rowspan=\"1000\">%1</td><td colspan=\"999\">ш</td></tr>").arg(i);
    }
    return html + QStringLiteral("</table></body></html>");
}

void BM_WideTableAttach(benchmark::State& state)
{
    const bool module = state.range(0) != 0;
    const QString html = wideTable();
    // Shown first with a long report (the vertical bar shown), then given
    // the wide one, which needs no bar.
    Subject subject(reportText(1000), module, kModuleWindowSize);
    if (!subject.shown(state))
        return;
    subject.server.backend.setFile("reports", "day.html", html.toUtf8());
    Heartbeat heartbeat;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PaintLog log(subject.edit->viewport(), &clock);
        double loadedAt = -1;
        QMetaObject::Connection settled;
        heartbeat.start();
        if (module) {
            settled = QObject::connect(subject.view->m_preparer, &CTavDocumentPreparer::settled,
                                       [&] { loadedAt = msSince(clock); });
            if (!subject.view->LoadServerFile(QStringLiteral("reports/day.html"), true)) {
                state.SkipWithError("load failed");
                return;
            }
        } else {
            subject.plain->setHtml(html);
            loadedAt = msSince(clock);
        }
        const bool over = runUntilQuiet(heartbeat, clock, log, subject, [&] { return loadedAt; });
        heartbeat.stop();
        QObject::disconnect(settled);
        if (!over) {
            state.SkipWithError("the report was not shown in time");
            return;
        }
        state.SetIterationTime(log.lastMs / 1e3);
        touchCounters(state, heartbeat, 0, log);
        state.counters["shown_ms"] = loadedAt;
        state.counters["bytes"] = html.toUtf8().size();
        QTextCursor table(subject.edit->document());
        while (!table.currentTable() && table.movePosition(QTextCursor::NextBlock)) {
        }
        state.counters["columns"] = table.currentTable() ? table.currentTable()->columns() : 0;
        state.counters["rows"] = table.currentTable() ? table.currentTable()->rows() : 0;
    }
}

// The first screen of flowing text in a fresh shown window: the module's
// launch road (module_screen_ms, module_stall_ms) against a plain QTextEdit
// of the view's size fed the same html (plain_screen_ms, plain_stall_ms),
// each timed from the load call until the first paint of the new document
// is over; x_plain = module over plain. The module's first screen is the
// picture of it when one comes first (module_early_ms; -1: none), else the
// document's (module_whole_ms: the document's own first paint).
void BM_FirstScreenText(benchmark::State& state)
{
    const QString& html = flowingText(int(state.range(0)));
    Server server(html);
    Heartbeat heartbeat;
    for (auto _ : state) {
        std::unique_ptr<CTavViewHtml> view = shownWindow(&server.app);
        view->resize(kModuleWindowSize);
        settle();
        CTavDocumentPreparer::waitForWorkers();
        LoadFigures module;
        const char* failure = nullptr;
        if (!moduleLoadOnce(view.get(), heartbeat, &module, &failure)) {
            state.SkipWithError(failure);
            return;
        }
        view.reset();
        CTavDocumentPreparer::waitForWorkers();

        QTextEdit plain;
        plain.resize(Subject::editSizeAt(kModuleWindowSize));
        plain.show();
        if (!QTest::qWaitForWindowExposed(&plain))
            qWarning("window not exposed");
        settle();
        QElapsedTimer clock;
        clock.start();
        heartbeat.start();
        FirstPaint paint(plain.viewport(), &clock);
        plain.setHtml(html);
        const bool painted = heartbeat.run([&] { return paint.paintedAtNs >= 0; }, kLoadTimeoutMs);
        heartbeat.stop();
        if (!painted) {
            state.SkipWithError("the plain edit was not painted in time");
            return;
        }
        const double plainMs = paint.paintedAtNs / 1e6;
        const double moduleMs = module.earlyMs >= 0 ? qMin(module.earlyMs, module.screenMs) : module.screenMs;
        state.SetIterationTime(moduleMs / 1e3);
        state.counters["module_screen_ms"] = moduleMs;
        state.counters["module_early_ms"] = module.earlyMs;
        state.counters["module_whole_ms"] = module.screenMs;
        state.counters["module_stall_ms"] = module.stallMs;
        state.counters["plain_screen_ms"] = plainMs;
        state.counters["plain_stall_ms"] = heartbeat.longestMs();
        state.counters["x_plain"] = moduleMs / plainMs;
        state.counters["mb"] = html.toUtf8().size() / 1e6;
    }
}

// Reloads and launches in a window of an operator's size, the GUI thread's
// longest stall by a 1 ms heartbeat, against the floor and the plain road;
// kept:0 is the module's public road (the kept layout switched off).
void stallArgs(benchmark::internal::Benchmark* b, int size)
{
    b->ArgNames({"size", "launch", "kept"});
    for (int kept : {1, 0}) {
        for (int road : {Reload, Launch})
            b->Args({size, road, kept});
    }
}

void plainArgs(benchmark::internal::Benchmark* b, int size)
{
    b->ArgNames({"size", "launch"});
    for (int road : {Reload, Launch})
        b->Args({size, road});
}

} // namespace

BENCHMARK(BM_ModuleLoad)->Apply(loadArgs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoad)->Apply(loadArgs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// About 5 MB of flowing text on every road.
BENCHMARK(BM_ModuleLoadText)->Args({15000, Reload})->Args({15000, Launch})->Args({15000, Hidden})->Iterations(3)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoadText)->Args({15000, Reload})->Args({15000, Launch})->Args({15000, Hidden})->Iterations(3)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
// The largest report: the daily road only, once (each pass takes tens of seconds).
BENCHMARK(BM_ModuleLoad)->Args({50000, Reload})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoad)->Args({50000, Reload})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParse)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleFindWalk)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewFindWalk)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShownFindWalk)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFindWalk)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
// Flowing text of about 1 MB and 5 MB, a match in every paragraph.
BENCHMARK(BM_ModuleFindWalkText)->Arg(3000)->Arg(15000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShownFindWalkText)->Arg(3000)->Arg(15000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFindWalkText)->Arg(3000)->Arg(15000)->Iterations(3)->Unit(benchmark::kMillisecond);
// 300 presses with a paint each: 10,000 rows (second argument 0), 5 MB of flowing text (1).
BENCHMARK(BM_ModuleFindPaintWalk)->Args({10000, 0})->Args({15000, 1})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFindPaintWalk)->Args({10000, 0})->Args({15000, 1})->Iterations(3)->Unit(benchmark::kMillisecond);
// Heartbeat rows: tables of 1,000, 10,000 (three loads each) and 50,000 rows
// (one: each takes seconds); flowing text of about 1 MB and 5 MB.
BENCHMARK(BM_StallFloor)->ArgName("size")->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallPlain)->Apply([](benchmark::internal::Benchmark* b) { plainArgs(b, 1000); plainArgs(b, 10000); })
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallPlain)->Apply([](benchmark::internal::Benchmark* b) { plainArgs(b, 50000); })->Iterations(1)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallModule)->Apply([](benchmark::internal::Benchmark* b) { stallArgs(b, 1000); stallArgs(b, 10000); })
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallModule)->Apply([](benchmark::internal::Benchmark* b) { stallArgs(b, 50000); })->Iterations(1)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallFloorText)->ArgName("size")->Arg(3000)->Arg(15000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallPlainText)->Apply([](benchmark::internal::Benchmark* b) { plainArgs(b, 3000); plainArgs(b, 15000); })
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallModuleText)->Apply([](benchmark::internal::Benchmark* b) { stallArgs(b, 3000); stallArgs(b, 15000); })
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// A scroll and a right click on the shown 50,000 rows while their reload is prepared.
BENCHMARK(BM_InputDuringReload)->ArgName("size")->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Touches of the shown report, input from another thread: module (1) and plain (0).
BENCHMARK(BM_RightClickAtEnd)->ArgNames({"size", "module"})->Args({10000, 1})->Args({10000, 0})->Args({50000, 1})
    ->Args({50000, 0})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize)->ArgNames({"size", "module"})->Args({10000, 1})->Args({10000, 0})->Args({50000, 1})
    ->Args({50000, 0})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideTableAttach)->ArgName("module")->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// About 1 MB and 5 MB of flowing text, module and plain in each row.
BENCHMARK(BM_FirstScreenText)->ArgName("size")->Arg(3000)->Arg(15000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The caret blinking in the last cell, idle: module (1) and plain (0).
BENCHMARK(BM_CaretIdle)->ArgNames({"size", "module"})->Args({10000, 1})->Args({10000, 0})->Args({50000, 1})
    ->Args({50000, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
// The process's peak over a reload against one document.
BENCHMARK(BM_ReloadMemory)->ArgName("size")->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
