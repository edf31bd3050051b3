// Object actions against a server that answers every request 1 ms late:
// a right-click on a key link (round trips and the time until the object
// menu is shown), and loading the model tables with a "Fields" table of
// 100,000 records.

#include "MenuHost.h"

#include <CLiteModel.h>
#include <CTavToolObject.h>

#include <QApplication>

#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on every popup would bury the report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
