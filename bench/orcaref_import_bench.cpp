// Importing entries one by one into a reference library: the time per entry
// must stay flat as the library grows (each import appends one record and
// re-reads nothing), so the reported complexity should come out as O(N).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "orcaref/exports.h"

namespace {

std::filesystem::path fresh_directory() {
    const auto directory = std::filesystem::temp_directory_path() /
                           ("orcaref_import_bench_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return directory;
}

std::string entry_source(const std::string& name) {
    return "global type " + name + " from window\r\nend type\r\n";
}

void import_entries(benchmark::State& state) {
    const auto count = state.range(0);
    const std::string library = (fresh_directory() / "bench.pbl").generic_string();
    const OrcaHandle session = PBORCA_SessionOpen();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = library + std::to_string(round++);
        PBORCA_LibraryCreate(session, path.c_str(), "");
        state.ResumeTiming();
        for (std::int64_t i = 0; i < count; ++i) {
            const std::string name = "w_" + std::to_string(i);
            const std::string source = entry_source(name);
            const std::int32_t result = PBORCA_CompileEntryImport(
                session, path.c_str(), name.c_str(), 7, nullptr, source.c_str(),
                static_cast<std::int32_t>(source.size()), nullptr, nullptr);
            if (result != 0) state.SkipWithError("import failed");
        }
    }
    PBORCA_SessionClose(session);
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
    std::filesystem::remove_all(std::filesystem::path(library).parent_path());
}

}  // namespace

BENCHMARK(import_entries)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
