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

#include "BenchReports.h"
#include "BenchSupport.h"
#include "CTavHtmlDocument.h"
#include "CTavViewHtml.h"
#include "LinkQTextEdit.h"
#include "PassCounter.h"
#include "ScriptedBackend.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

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

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && paintedAt < 0 && !m_armed) {
            m_armed = true;
            // Runs once this paint (and the flush of its window) is over.
            QTimer::singleShot(0, this, [this] { paintedAt = m_clock->elapsed(); });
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

void report(benchmark::State& state, int passes, qint64 firstPaint, int iterations)
{
    state.counters["passes"] = benchmark::Counter(double(passes) / iterations);
    if (firstPaint >= 0)
        state.counters["first_paint_ms"] = benchmark::Counter(double(firstPaint) / iterations);
}

void moduleLoad(benchmark::State& state, const QString& html)
{
    const Road road = Road(state.range(1));
    Server server(html);
    std::unique_ptr<CTavViewHtml> view;
    int passes = 0;
    qint64 firstPaint = 0;
    int paints = 0;
    int iterations = 0;

    if (road == Reload) {
        view.reset(new CTavViewHtml(&server.app));
        view->show();
        QTest::qWaitForWindowExposed(view.get());
        view->LoadServerFile(QStringLiteral("reports/day.html"), false);
        settle();
    }
    for (auto _ : state) {
        if (road != Reload) {
            view.reset(new CTavViewHtml(&server.app));
            if (road == Launch) {
                view->show();
                QTest::qWaitForWindowExposed(view.get());
            }
            settle();
        }
        // The document the module would create, made here so its first pass is counted.
        if (!view->m_document)
            view->m_document = new CTavHtmlDocument(view.get());
        LinkQTextEdit* edit = view->findChild<LinkQTextEdit*>(QStringLiteral("textEdit"));
        PassCounter counter(view->m_document);
        QElapsedTimer clock;
        FirstPaint paint(edit->viewport(), &clock);
        clock.start();
        if (!view->LoadServerFile(QStringLiteral("reports/day.html"), true)) {
            state.SkipWithError("load failed");
            break;
        }
        if (road == Hidden)
            view->show();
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

// A plain text edit of the module view's size.
std::unique_ptr<QTextEdit> bareEdit()
{
    static QSize size;
    if (!size.isValid()) {
        Server server(reportText(0));
        CTavViewHtml view(&server.app);
        view.show();
        QTest::qWaitForWindowExposed(&view);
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
        QTest::qWaitForWindowExposed(edit.get());
        edit->document()->setHtml(html);
        settle();
    }
    for (auto _ : state) {
        if (road != Reload) {
            edit = bareEdit();
            if (road == Launch) {
                edit->show();
                QTest::qWaitForWindowExposed(edit.get());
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
        QTest::qWaitForWindowExposed(&view);
        view.LoadServerFile(QStringLiteral("reports/day.html"), false);
        settle();
        edit = view.findChild<LinkQTextEdit*>(QStringLiteral("textEdit"));
    }
    Server server;
    CTavViewHtml view;
    LinkQTextEdit* edit = nullptr;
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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
