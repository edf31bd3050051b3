// MDX library throughput: unpacking one large text value against memcpy
// of the same bytes, unpacking a wide table, and adding a key against
// std::stable_sort of the same key values.

#include <TavMdx.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// 10,485,760 bytes, small enough for the int length that bigValueText passes to MDRSetText.
constexpr size_t kBigValue = 10 * 1024 * 1024;
// Also the item count reported per iteration and the number of records stableSort reads back, so
// tableText must go on adding exactly this many.
constexpr int kRecords = 100000;

// Ties one array handle to a scope, so every return path destroys it. Pass it by reference or use
// its handle: a copy would hold the same handle, and both destructors would destroy it.
struct Array {
    MDAHandle h = nullptr;
    Array() { MDACreate(&h, 0); }
    ~Array() { MDADestroy(h); }
};

std::string bigValueText()
{
    Array a;
    MDAFldAdd(a.h, "name", MDX_T_TEXT);
    MDAFldAdd(a.h, "data", MDX_T_TEXT);
    std::string value(kBigValue, '\0');
    // The bytes run 1 to 255 and start over (index 254 gives 255, index 255 gives 1), so the value
    // never holds a zero byte. The C-string benchmark relies on this, since a zero would end its
    // input early.
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = char(1 + i % 255);
    MDXRec* r = MDARecAdd(a.h);
    MDRSetText(MDRFldByNum(a.h, 0), r, "report.html", -1);
    MDRSetText(MDRFldByNum(a.h, 1), r, value.data(), int(value.size()));
    std::string out;
    MDXArrayPack(a.h, out);
    return out;
}

// Model-table-like records: KeyLink, name, ClassName (texts), three
// integers and two doubles.
std::string tableText()
{
    Array a;
    const char* names[] = {"KeyLink", "name", "ClassName", "locId", "TablesKey", "state", "value", "scale"};
    const uint8_t types[] = {MDX_T_TEXT, MDX_T_TEXT, MDX_T_TEXT, MDX_T_INT32,
                             MDX_T_INT32, MDX_T_INT32, MDX_T_DOUBLE, MDX_T_DOUBLE};
    for (int f = 0; f < 8; ++f)
        MDAFldAdd(a.h, names[f], types[f]);
    // The fixed seed makes every call build the same table, so keyAdd and stableSort work on equal
    // key values although each builds its own.
    std::mt19937 rng(1);
    char buf[64];
    for (int i = 0; i < kRecords; ++i) {
        MDXRec* r = MDARecAdd(a.h);
        // The remainder has at most eight digits and is padded with zeros, so each key is ten
        // characters long: 42 becomes KL00000042. Values are drawn at random and may repeat.
        snprintf(buf, sizeof buf, "KL%08u", unsigned(rng() % 100000000));
        MDRSetText(MDRFldByNum(a.h, 0), r, buf, -1);
        snprintf(buf, sizeof buf, "Измерение %d", i);
        MDRSetText(MDRFldByNum(a.h, 1), r, buf, -1);
        MDRSetText(MDRFldByNum(a.h, 2), r, i % 3 ? "$Tbl_Meas" : "$Tbl_Breaker", -1);
        MDRSetInt32(MDRFldByNum(a.h, 3), r, int32_t(rng() % 1000000));
        MDRSetInt32(MDRFldByNum(a.h, 4), r, i % 50);
        // Records 0, 7, 14 and so on get no state value, 14,286 of the 100,000. They also skip a
        // draw from rng, so changing this condition alters the random values of the records that
        // follow.
        if (i % 7)
            MDRSetInt32(MDRFldByNum(a.h, 5), r, int32_t(rng() % 4));
        MDRSetDouble(MDRFldByNum(a.h, 6), r, double(rng() % 100000) / 7.0);
        MDRSetDouble(MDRFldByNum(a.h, 7), r, 1.0);
    }
    std::string out;
    MDXArrayPack(a.h, out);
    return out;
}

void BM_Memcpy10MB(benchmark::State& state)
{
    const std::string src = bigValueText();
    std::vector<char> dst(src.size());
    std::memset(dst.data(), 1, dst.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        // Nothing reads the copied bytes, so without these two calls the compiler could drop the
        // memcpy.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // Counts the whole packed text, not just kBigValue, as the unpack benchmarks do, so the
    // throughput figures compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Memcpy10MB)->Unit(benchmark::kMillisecond);

void BM_Unpack10MBValue(benchmark::State& state)
{
    const std::string text = bigValueText();
    // Created once, so its setup is not timed. From the second iteration on, the unpack is given
    // an array that has already taken the same text.
    Array a;
    for (auto _ : state) {
        if (MDXArrayUnPackN(a.h, text.data(), text.size(), 1) != MDX_OK)
            state.SkipWithError("unpack failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Unpack10MBValue)->Unit(benchmark::kMillisecond);

// The same through the C-string entry point (its strlen included).
void BM_Unpack10MBValueCString(benchmark::State& state)
{
    const std::string text = bigValueText();
    Array a;
    for (auto _ : state) {
        if (MDXArrayUnPack(a.h, text.c_str(), 1) != MDX_OK)
            state.SkipWithError("unpack failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Unpack10MBValueCString)->Unit(benchmark::kMillisecond);

void BM_UnpackTable100kx8(benchmark::State& state)
{
    const std::string text = tableText();
    Array a;
    for (auto _ : state) {
        if (MDXArrayUnPackN(a.h, text.data(), text.size(), 1) != MDX_OK)
            state.SkipWithError("unpack failed");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UnpackTable100kx8)->Unit(benchmark::kMillisecond);

void BM_PackTable100kx8(benchmark::State& state)
{
    const std::string text = tableText();
    Array a;
    // Fills the array before the loop, so only packing is timed.
    MDXArrayUnPackN(a.h, text.data(), text.size(), 1);
    // Kept outside the loop so that later iterations can reuse its storage.
    std::string out;
    for (auto _ : state) {
        MDXArrayPack(a.h, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_PackTable100kx8)->Unit(benchmark::kMillisecond);

// Times only the adding of a key over the filled table. The field list names one field or several
// joined by semicolons, and must fit in def.fields with its terminator.
void keyAdd(benchmark::State& state, const char* field)
{
    const std::string text = tableText();
    Array a;
    MDXArrayUnPackN(a.h, text.data(), text.size(), 1);
    MDXKeyDef def;
    std::strcpy(def.fields, field);
    for (auto _ : state) {
        const int k = MDAKeyAdd(a.h, 1, &def);
        state.PauseTiming();
        if (k < 0)
            state.SkipWithError("key add failed");
        // Removes the key with the clock stopped, so the next iteration again builds it from
        // nothing.
        MDAKeyDel(a.h, k);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

// The same values as plain C++ data, sorted the plain C++ way.
template <class T, class Read>
void stableSort(benchmark::State& state, const char* field, Read read)
{
    const std::string text = tableText();
    Array a;
    MDXArrayUnPackN(a.h, text.data(), text.size(), 1);
    const MDXFld* f = MDRFldByName(a.h, field);
    std::vector<T> keys;
    // Values are copied out before timing, so the sort runs on a plain vector with no library
    // calls.
    for (int i = 0; i < kRecords; ++i)
        keys.push_back(read(f, MDARec(a.h, 0, i)));
    std::vector<T> work;
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the unsorted order outside the timing; otherwise every pass after the first
        // would sort sorted data.
        work = keys;
        state.ResumeTiming();
        std::stable_sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

std::string readText(const MDXFld* f, const MDXRec* r)
{
    const char* t = nullptr;
    MDRGetTextPtr(f, r, &t);
    // A pointer left null becomes an empty string, since std::string must not be built from null.
    return t ? t : "";
}

int32_t readInt(const MDXFld* f, const MDXRec* r)
{
    int32_t v = 0;
    MDRGetAsInt32(f, r, &v);
    return v;
}

void BM_KeyAddText100k(benchmark::State& state) { keyAdd(state, "KeyLink"); }
void BM_StableSortText100k(benchmark::State& state) { stableSort<std::string>(state, "KeyLink", readText); }
void BM_KeyAddInt100k(benchmark::State& state) { keyAdd(state, "locId"); }
void BM_StableSortInt100k(benchmark::State& state) { stableSort<int32_t>(state, "locId", readInt); }
// TablesKey has only 50 values, 2,000 records each, so the order within each group rests on name.
void BM_KeyAddTwoFields100k(benchmark::State& state) { keyAdd(state, "TablesKey;name"); }
BENCHMARK(BM_KeyAddText100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortText100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyAddInt100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortInt100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyAddTwoFields100k)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
