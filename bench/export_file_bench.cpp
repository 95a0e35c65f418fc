// Reading export files of about 64 MB each, beside a plain read of the same
// bytes in the same run: 8-bit text without runs, 8-bit text with a
// hexadecimal run every few bytes, and 16-bit text; then the wide edition's
// reader (whole 16-bit units) on those and on UTF-8 text behind its mark.
// Each reader also reads each file as TARVIK_IMPORT_LINE_ENDS=any does (rows
// ending in "/any"), and reads the 8-bit and 16-bit texts with LF line ends
// (kinds ending in "_lf") that way. The reader should stay within 3 times the
// plain read (we aim for 2), with its heap peak at most the file's size plus
// a small constant: one buffer, decoded in place.
//
//   build/bin/export_file_bench [--benchmark_filter=...] [--benchmark_repetitions=11]
//
// plain_read reads the file into one buffer; plain_read_scanned also looks
// at each byte once. Counters: bytes_per_second (file bytes),
// heap_peak_over_file (the most heap the reader held at once, minus the
// file's size, in bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "source/export_file.h"
#include "source/wide_export_file.h"

// ---- heap accounting ---------------------------------------------------------
// Every allocation carries its size in front, so the live total and its peak
// are known at any time.

namespace {

std::atomic<long long> live_bytes{0};
std::atomic<long long> peak_bytes{0};
constexpr std::size_t SIZE_HEADER = alignof(std::max_align_t);

void* counted_alloc(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + SIZE_HEADER));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    long long now = live_bytes += static_cast<long long>(size);
    long long peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return block + SIZE_HEADER;
}

void counted_free(void* pointer) {
    if (pointer == nullptr) return;
    auto* block = static_cast<unsigned char*>(pointer) - SIZE_HEADER;
    live_bytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted_alloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = counted_alloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

constexpr std::size_t TARGET_SIZE = 64u << 20;

std::filesystem::path bench_directory() {
    static const std::filesystem::path directory =
        std::filesystem::temp_directory_path() /
        ("tarvik_export_file_bench_" + std::to_string(std::random_device{}()));
    return directory;
}

// `header` then `unit` repeated up to about TARGET_SIZE bytes.
std::string repeated_text(const std::string& header, const std::string& unit) {
    std::string text = header;
    text.reserve(TARGET_SIZE + unit.size());
    while (text.size() < TARGET_SIZE) text += unit;
    return text;
}

std::string widened(const std::string& text) {
    std::string bytes = "\xff\xfe";
    bytes.reserve(2 + 2 * text.size());
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

const std::string HEADER = "$PBExportHeader$n_bench.sru\r\n$PBExportComments$generated\r\n";

// The text with each CR LF made LF, as a Linux checkout holds it.
std::string with_lf(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) out += text[at];
    return out;
}

std::string file_bytes(const std::string& kind) {
    if (kind == "plain_lf") return with_lf(file_bytes("plain"));
    if (kind == "wide_lf")
        return widened(
            with_lf(repeated_text(HEADER, "\tls_value = 'abcdef' + string(li_count)\r\n"))
                .substr(0, TARGET_SIZE / 2));
    if (kind == "plain")
        return repeated_text(HEADER, "\tls_value = 'abcdef' + string(li_count) // no runs\r\n");
    if (kind == "runs") return repeated_text("HA" + HEADER, "ab$$HEX1$$e900$$ENDHEX$$");
    if (kind == "utf8")
        return "\xEF\xBB\xBF" +
               repeated_text(HEADER,
                             "\tls_value = '\xE4\xB8\xAD\xE6\x96\x87' + string(li_count)\r\n");
    return widened(repeated_text(HEADER, "\tls_value = 'abcdef' + string(li_count)\r\n")
                       .substr(0, TARGET_SIZE / 2));
}

std::string bench_file(const std::string& kind) {
    std::filesystem::path path = bench_directory() / (kind + ".sru");
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(bench_directory());
        std::ofstream(path, std::ios::binary) << file_bytes(kind);
    }
    return path.string();
}

const char* KINDS[] = {"plain", "runs", "wide", "plain_lf", "wide_lf"};
const char* WIDE_KINDS[] = {"plain", "runs", "wide", "utf8", "plain_lf", "wide_lf"};

// Files with LF line ends are read only as TARVIK_IMPORT_LINE_ENDS=any reads
// them: read as they are, their header is refused.
bool has_lf_line_ends(const char* kind) { return std::strstr(kind, "_lf") != nullptr; }

int read_any_line_ends(const char* path, ExportDocument& document) {
    return read_export_file_with_line_ends(path, document, LineEnds::ANY);
}

int read_wide_any_line_ends(const char* path, WideExportDocument& document) {
    return read_wide_export_file_with_line_ends(path, document, LineEnds::ANY);
}

// The file into one buffer; with `scan`, each byte is then looked at once
// (the least any reader of the text does). On some virtual machines the
// first touch of freshly read pages from user space costs more than the
// read itself, so the two figures can differ a lot.
void plain_read(benchmark::State& state, const char* kind, bool scan) {
    const std::string path = bench_file(kind);
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::unique_ptr<char[]> buffer(new char[size + 1]);
        std::size_t read = std::fread(buffer.get(), 1, size, file);
        std::fclose(file);
        buffer[read] = '\0';
        if (scan) benchmark::DoNotOptimize(std::memchr(buffer.get(), '\0', read + 1));
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// One reader of either edition on one kind of file. The wide edition holds
// the decoded units beside the file's bytes, so its peak is about three
// times the file for 8-bit text.
template <typename Document>
void read_export(benchmark::State& state, const char* kind,
                 int (*read)(const char* path, Document& document)) {
    const std::string path = bench_file(kind);
    const auto size = static_cast<long long>(std::filesystem::file_size(path));
    long long over_file = std::numeric_limits<long long>::min();
    for (auto _ : state) {
        const long long before = live_bytes.load();
        peak_bytes = before;
        {
            Document document;
            if (!read(path.c_str(), document)) state.SkipWithError("read failed");
            benchmark::DoNotOptimize(document.entry_text);
        }
        over_file = std::max(over_file, peak_bytes.load() - before - size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["heap_peak_over_file"] = static_cast<double>(over_file);
}

}  // namespace

// The reader `name` on `kind`, as it stands and with any line ends.
template <typename Document>
void register_reader(const std::string& name, const char* kind,
                     int (*read)(const char* path, Document& document),
                     int (*read_any)(const char* path, Document& document)) {
    if (!has_lf_line_ends(kind))
        benchmark::RegisterBenchmark((name + "/" + kind).c_str(), read_export<Document>, kind, read)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/" + kind + "/any").c_str(), read_export<Document>, kind,
                                 read_any)
        ->Unit(benchmark::kMillisecond);
}

// Each kind's plain read runs right before its reader, so the two figures
// come from the same state of the machine.
int main(int argc, char** argv) {
    for (const char* kind : KINDS) {
        benchmark::RegisterBenchmark((std::string("plain_read/") + kind).c_str(), plain_read, kind,
                                     false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("plain_read_scanned/") + kind).c_str(),
                                     plain_read, kind, true)
            ->Unit(benchmark::kMillisecond);
        register_reader<ExportDocument>("read_export_file", kind, read_export_file,
                                        read_any_line_ends);
    }
    for (const char* kind : WIDE_KINDS) {
        benchmark::RegisterBenchmark((std::string("plain_read/") + kind).c_str(), plain_read, kind,
                                     false)
            ->Unit(benchmark::kMillisecond);
        register_reader<WideExportDocument>("read_wide_export_file", kind, read_wide_export_file,
                                            read_wide_any_line_ends);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(bench_directory(), ignored);
    return 0;
}
