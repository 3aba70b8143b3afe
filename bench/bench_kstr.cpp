// Growing one K_STR by many small appends: formatted (kstrprintf_cat "%s")
// against the same bytes appended raw (kstrcat_bytes). Each iteration starts
// from a string without buffer and makes n appends of 10 characters; "ratio"
// on the formatted figure is its time over the raw one for the same n
// (measured alongside, in the same iterations), so a growth that copies the
// whole string each time shows as a ratio that grows with n. Format_only is
// the floor of the formatted appends: the C library's vsnprintf of the same
// texts into a stack buffer, no string at all.
#include <benchmark/benchmark.h>

#include <korvane/k_log.h>
#include <korvane/k_str.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const int kPieceLength = 10;

// the n texts of 10 characters (the numbers 0 to n - 1) that both sides
// append, made once
const std::vector<std::string> &pieces(int n) {
    static std::map<int, std::vector<std::string>> made;
    std::vector<std::string> &list = made[n];
    if (list.empty()) {
        char text[16];
        for (int i = 0; i < n; ++i) {
            snprintf(text, sizeof(text), "%0*d", kPieceLength, i);
            list.push_back(text);
        }
    }
    return list;
}

double append_raw(int n) {
    const std::vector<std::string> &texts = pieces(n);
    auto started = std::chrono::steady_clock::now();
    K_STR *s = new_kstr(0);
    for (const std::string &t : texts)
        kstrcat_bytes(s, t.c_str());
    benchmark::DoNotOptimize(s->data);
    free_kstr(&s);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

double append_formatted(int n) {
    const std::vector<std::string> &texts = pieces(n);
    auto started = std::chrono::steady_clock::now();
    K_STR *s = new_kstr(0);
    for (const std::string &t : texts)
        kstrprintf_cat(s, "%s", t.c_str());
    benchmark::DoNotOptimize(s->data);
    free_kstr(&s);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

__attribute__((noinline)) int format_into(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

double format_only(int n) {
    const std::vector<std::string> &texts = pieces(n);
    auto started = std::chrono::steady_clock::now();
    char buffer[256];
    long long total = 0;
    for (const std::string &t : texts)
        total += format_into(buffer, sizeof(buffer), "%s", t.c_str());
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_FormatOnly(benchmark::State &state) {
    const int n = (int)state.range(0);
    for (auto _ : state)
        state.SetIterationTime(format_only(n));
    state.SetBytesProcessed(state.iterations() * n * kPieceLength);
}

void BM_KstrcatBytes(benchmark::State &state) {
    const int n = (int)state.range(0);
    for (auto _ : state)
        state.SetIterationTime(append_raw(n));
    state.SetBytesProcessed(state.iterations() * n * kPieceLength);
}

void BM_KstrprintfCat(benchmark::State &state) {
    const int n = (int)state.range(0);
    double formatted = 0, raw = 0;
    for (auto _ : state) {
        double t = append_formatted(n);
        formatted += t;
        state.SetIterationTime(t);
        raw += append_raw(n); // not counted in the figure
    }
    state.SetBytesProcessed(state.iterations() * n * kPieceLength);
    state.counters["ratio"] = raw > 0 ? formatted / raw : 0;
}

BENCHMARK(BM_FormatOnly)->Arg(25000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KstrcatBytes)->Arg(25000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KstrprintfCat)->Arg(25000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    set_log_level(LOG_NULL);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
