// Object actions against a server that answers every request 1 ms late:
// a right-click on a key link (round trips and the time until the object
// menu is shown), and loading the model tables with a "Fields" table of
// 100,000 records.
//
// Hostile object data (BM_Hostile*): how long each blocks the GUI thread,
// from the operator's action until the event queue is idle again
// (block_ms; longest_block_ms is the longest stretch without a return to
// the event loop), and the growth of the resident set (rss_kB):
//   hint_attrs      a passport hint whose one element has n attributes
//   hint_elements   a passport hint of n elements, each with a key (9,998:
//                   at the bound, with the root and the object)
//   hint_filled_bytes  a hint of n bytes, of elements with 64 attributes
//                   each: the most reading the bounds let through
//   links           a links answer of n entries: the right-click, then the
//                   "Ссылки" submenu opened
//   key_bytes       a right-click on a key link whose key is n bytes long

#include "BenchMain.h"
#include "BenchSupport.h"
#include "MenuHost.h"

#include <CLiteModel.h>
#include <CTavToolObject.h>

#include "CPopKeyLinkPassport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Fault = ScriptedBackend::Fault;
constexpr int kFieldsRecords = 100000;

// Right-click on the anchor of a measurement (0), a piece of equipment (1)
// or an anchor without a key link (2).
void BM_RightClickKeyLink(benchmark::State& state)
{
    static const QString targets[] = {QStringLiteral("keylink=M7"), QStringLiteral("keylink=E1"),
                                      QStringLiteral("page2.html")};
    const QString target = targets[state.range(0)];
    MenuHost host;
    scriptModel(host.backend);
    scriptLinks(host.backend, {{"M7", linksTable({{"forms/m7.frm", "Форма"}, {"files/m7.pdf", "Паспорт"}})},
                               {"E1", linksTable({{"forms/e1.frm", "Схема"}})},
                               {"", linksTable({})}});
    if (!host.open({target})) {
        state.SkipWithError("window not exposed");
        return;
    }
    host.backend.setFault("RecByKeyLink", Fault::Delay, 1);
    host.backend.setFault("CalcExec", Fault::Delay, 1);
    host.backend.clearRequests();
    const QPoint at = host.anchorRect(target).center();

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        host.rightClickAt(at);
        if (!host.view->m_contextMenu->isVisible()) {
            state.SkipWithError("menu not shown");
            break;
        }
        const auto shown = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        host.closeMenus();
    }
    state.counters["round_trips"] =
        benchmark::Counter(double(host.backend.requestCount()), benchmark::Counter::kAvgIterations);
    state.counters["held_replies"] = host.session.heldReplies();
}
BENCHMARK(BM_RightClickKeyLink)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

QByteArray bigFieldsTable()
{
    TavTestTable t({{"KeyLink", MDX_T_TEXT}, {"TablesKey", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT},
                    {"name", MDX_T_TEXT}, {"type", MDX_T_INT32}});
    // KeyLink values in a scattered order, so that the key has sorting to do.
    for (int i = 0; i < kFieldsRecords; ++i) {
        const int k = int((uint32_t(i) * 2654435761u) % uint32_t(kFieldsRecords));
        t.row({QByteArray("F") + QByteArray::number(k), QByteArray("T") + QByteArray::number(k % 300),
               QByteArray("field_") + QByteArray::number(k % 997), QStringLiteral("Поле %1").arg(k), k % 7});
    }
    return t.pack();
}

QByteArray tablesTable()
{
    TavTestTable t({{"KeyLink", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT}, {"parent", MDX_T_TEXT}});
    for (int i = 0; i < 300; ++i)
        t.row({QByteArray("T") + QByteArray::number(i), QByteArray("Table") + QByteArray::number(299 - i),
               i % 3 ? QByteArray("$Tbl_Equipment") : QByteArray("$Tbl_Meas")});
    return t.pack();
}

const QByteArray& modelReply()
{
    static const QByteArray reply =
        TavTestData::liteModelReply({{"Fields", bigFieldsTable()}, {"Tables", tablesTable()}});
    return reply;
}

// loadTables: the model request, unpacking, and the two keys on each table.
void BM_LoadTablesFields100k(benchmark::State& state)
{
    MenuHost host;
    host.backend.setReply("LiteModel", 0, modelReply());
    for (auto _ : state) {
        host.view->loadTables();
        state.PauseTiming();
        if (!host.view->m_fieldsTable || MDARecCount(host.view->m_fieldsTable->m_arr.m_h, 1) != kFieldsRecords) {
            state.SkipWithError("Fields not loaded");
            break;
        }
        // The previous model goes outside the measured time.
        delete host.view->m_liteModelTool;
        host.view->m_liteModelTool = nullptr;
        host.view->m_fieldsTable = nullptr;
        host.view->m_tablesTable = nullptr;
        state.ResumeTiming();
    }
    state.counters["records"] = kFieldsRecords;
}
BENCHMARK(BM_LoadTablesFields100k)->Unit(benchmark::kMillisecond);

// The same model request through the lite-model tool alone, without keys:
// what loadTables adds on top of it is the keying.
void BM_LiteModelToolOnly(benchmark::State& state)
{
    MenuHost host;
    host.backend.setReply("LiteModel", 0, modelReply());
    for (auto _ : state) {
        auto* tool = new CToolLiteModel(host.view.get());
        tool->m_tableNames << QStringLiteral("Fields") << QStringLiteral("Tables");
        tool->Perform(false);
        state.PauseTiming();
        if (!tool->m_model) {
            state.SkipWithError("no model");
            delete tool;
            break;
        }
        delete tool;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LiteModelToolOnly)->Unit(benchmark::kMillisecond);

// Runs action (one uninterrupted block on the GUI thread), then the event
// loop until it stays idle; reports both on the state.
template <typename Action>
void timeBlock(benchmark::State& state, Action action)
{
    QCoreApplication::processEvents();
    const long rssBefore = bench::vmRSS();
    QElapsedTimer clock;
    clock.start();
    action();
    qint64 longest = clock.elapsed();
    const qint64 idleMs = bench::runUntilIdle(longest);
    const qint64 blockMs = clock.elapsed() - idleMs;
    state.SetIterationTime(double(blockMs) / 1000.0);
    state.counters["block_ms"] = double(blockMs);
    state.counters["longest_block_ms"] = double(longest);
    state.counters["rss_kB"] = double(bench::vmRSS() - rssBefore);
}

// "LiteModel" for keys: one "Objects" record per key asked for.
void scriptHintModel(ScriptedBackend& backend)
{
    backend.setHandler("LiteModel", [](const TavRequest& req) {
        TavReply reply;
        QList<QVariantList> rows;
        TavTestTable::unpack(req.body, nullptr, &rows);
        TavTestTable objects({{"KeyLink", MDX_T_TEXT}, {"name", MDX_T_TEXT}});
        bool tables = false;
        for (const QVariantList& r : rows) {
            if (r.value(0).toByteArray() == "table")
                tables = true;
            else
                objects.row({r.value(1).toByteArray(), QByteArray("object")});
        }
        reply.prm = TavMakeReply(
            0, tables ? TavTestData::liteModelReply({{"Fields", MenuModel::fieldsTable()}, {"Tables", MenuModel::tablesTable()}})
                      : TavTestData::liteModelReply({{"Objects", objects.pack()}}));
        return reply;
    });
}

enum class HintKind { Attributes, Elements, Filled };

QByteArray hostileHint(HintKind kind, int n)
{
    QByteArray hint = "<Hint><Obj KeyLink=\"M7\"";
    if (kind == HintKind::Attributes) {
        hint.reserve(n * 12 + 64);
        for (int i = 0; i < n; ++i)
            hint += " a" + QByteArray::number(i) + "=\"v\"";
        hint += "/>";
    } else if (kind == HintKind::Filled) {
        // Elements of 64 attributes each, up to n bytes.
        hint += ">";
        QByteArray element = "<o";
        for (int i = 0; i < 63; ++i)
            element += " a" + QByteArray::number(i) + "=\"v\"";
        element += " KeyLink=\"k\"/>";
        while (hint.size() + element.size() + 32 < n)
            hint += element;
        hint += "</Obj>";
    } else {
        hint += ">";
        hint.reserve(n * 24 + 64);
        for (int i = 0; i < n; ++i)
            hint += "<o KeyLink=\"k" + QByteArray::number(i) + "\"/>";
        hint += "</Obj>";
    }
    return hint + "</Hint>";
}

// The passport of a measurement whose hint is hostile: from the choice of
// "Показать паспорт" until idle.
void BM_HostileHint(benchmark::State& state, HintKind kind)
{
    const QByteArray hint = hostileHint(kind, int(state.range(0)));
    for (auto _ : state) {
        MenuHost host;
        scriptModel(host.backend);
        scriptHintModel(host.backend);
        host.backend.setReply("ObjectHint", 0, hint);
        if (!host.open({QStringLiteral("keylink=M7")})) {
            state.SkipWithError("window not exposed");
            return;
        }
        host.rightClick(QStringLiteral("keylink=M7"));
        host.closeMenus();
        timeBlock(state, [&] { host.view->m_actShowPassport->trigger(); });
        CPopKeyLinkPassport* popup = host.view->m_passportPopup;
        state.counters["shown"] = popup && popup->isVisible();
        state.counters["model"] = popup && popup->m_model;
        state.counters["bytes"] = hint.size();
    }
}

QByteArray manyLinks(int n)
{
    TavTestTable t({{"KeyLink", MDX_T_TEXT}, {"target", MDX_T_TEXT}, {"text", MDX_T_TEXT}});
    for (int i = 0; i < n; ++i) {
        const int k = int(qint64(i) * 7919 % n);   // a permutation: 7919 is a prime
        t.row({"K", QByteArray("forms/f") + QByteArray::number(k) + ".frm",
               MenuModel::cp1251(QStringLiteral("Форма %1").arg(k, 6, 10, QLatin1Char('0')))});
    }
    return t.pack();
}

// A links answer of n entries: the right-click (which builds the
// submenu), then the submenu opened as the operator's pointer would.
void BM_HostileLinks(benchmark::State& state)
{
    const QByteArray table = manyLinks(int(state.range(0)));
    for (auto _ : state) {
        MenuHost host;
        scriptModel(host.backend);
        scriptLinks(host.backend, {{"M7", table}});
        if (!host.open({QStringLiteral("keylink=M7")})) {
            state.SkipWithError("window not exposed");
            return;
        }
        QElapsedTimer submenu;
        timeBlock(state, [&] {
            host.rightClick(QStringLiteral("keylink=M7"));
            submenu.start();
            host.view->m_linksMenu->popup(host.view->mapToGlobal(QPoint(100, 100)));
        });
        state.counters["submenu_ms"] = double(submenu.elapsed());
        state.counters["entries"] = host.view->m_linksMenu->actions().size();
        host.view->m_linksMenu->hide();
        host.closeMenus();
    }
}

// A right-click on an anchor whose key is n bytes long (the document
// itself is shown beforehand, outside the measured time).
void BM_HostileKey(benchmark::State& state)
{
    const QString target = QStringLiteral("keylink=") + QString(int(state.range(0)), QLatin1Char('K'));
    for (auto _ : state) {
        MenuHost host;
        scriptModel(host.backend);
        scriptLinks(host.backend, {});
        host.edit()->setHtml(QStringLiteral("<p>Отчёт</p><p><a href=\"") + target + QStringLiteral("\">объект</a></p>"));
        host.view->loadTables();
        host.view->show();
        if (!QTest::qWaitForWindowExposed(host.view.get())) {
            state.SkipWithError("window not exposed");
            return;
        }
        const QPoint at = host.anchorRect(target).center();
        host.backend.clearRequests();
        timeBlock(state, [&] { host.rightClickAt(at); });
        state.counters["requests"] = host.backend.requestCount();
        state.counters["passport"] = host.view->m_actShowPassport->isEnabled();
        host.closeMenus();
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_HostileHint, hint_attrs, HintKind::Attributes)->Arg(40000)->Arg(200000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileHint, hint_elements, HintKind::Elements)->Arg(9998)->Arg(1000000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileHint, hint_filled_bytes, HintKind::Filled)->Arg(1024 * 1024)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileLinks)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileKey)->Arg(50 * 1000 * 1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on every popup would bury the report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
