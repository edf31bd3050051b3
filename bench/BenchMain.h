#pragma once

// The benchmark programs' run: the benchmarks the command line selects,
// reported as Google Benchmark reports them (console, or JSON with
// --benchmark_format=json; --benchmark_out as usual), and a non-zero exit
// when any of them ended in an error (SkipWithError: say, a document that
// never settled), so that such a run is not read as a measurement.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace bench {

struct ErrorCount {
    int errors = 0;
};

template <class Reporter>
class ErrorCounting : public Reporter, public ErrorCount {
public:
    using Reporter::Reporter;
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override
    {
        for (const auto& run : runs)
            errors += run.error_occurred ? 1 : 0;
        Reporter::ReportRuns(runs);
    }
};

inline int runBenchmarks(int argc, char** argv)
{
    bool json = false;
    for (int i = 1; i < argc; ++i)
        json = json || std::strcmp(argv[i], "--benchmark_format=json") == 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    std::unique_ptr<benchmark::BenchmarkReporter> reporter;
    ErrorCount* count = nullptr;
    if (json) {
        auto* counting = new ErrorCounting<benchmark::JSONReporter>;
        count = counting;
        reporter.reset(counting);
    } else {
        auto* counting = new ErrorCounting<benchmark::ConsoleReporter>(
            isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
        count = counting;
        reporter.reset(counting);
    }
    benchmark::RunSpecifiedBenchmarks(reporter.get());
    benchmark::Shutdown();
    if (count->errors > 0) {
        std::fprintf(stderr, "%d benchmark run(s) ended in an error\n", count->errors);
        return 1;
    }
    return 0;
}

} // namespace bench
