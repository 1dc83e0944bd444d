// URL parsing and grant matching on the inputs the program meets most. Each benchmark also
// reports the heap allocations per iteration.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "framework/url/url.h"
#include "framework/url/url_pattern.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Replaces the global allocator for the whole benchmark program, so allocations made inside the
// library under test are counted too. A zero-byte request asks malloc for one byte, because
// malloc(0) may return null and that would be mistaken for exhausted memory.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The blocks come from malloc, so both forms of delete have to hand them to free. Frees are not
// counted, which means the counter only ever rises.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using hostkit::url::Url;
using hostkit::url::UrlPattern;

// Averages the rise of the counter since before over the iterations: 3000 allocations in 1000
// iterations show as 3.
void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs/iter"] = benchmark::Counter(
      static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void parse_absolute(benchmark::State& state, const char* input) {
  const long before = g_allocations.load();
  for (auto _ : state) {
    auto url = Url::parse(input);
    // Keeps the compiler from dropping a parse whose result nothing else reads.
    benchmark::DoNotOptimize(url);
  }
  report_allocations(state, before);
}

BENCHMARK_CAPTURE(parse_absolute, chat_session,
                  "https://chat.kivo.ai/app?chatId=0f8c2a1e-1111-4a2b-9c3d-123456789abc#msg-42");
BENCHMARK_CAPTURE(parse_absolute, default_server, "http://127.0.0.1:3000");
BENCHMARK_CAPTURE(parse_absolute, ipc_request, "ipc://localhost/check_server_reachable");
BENCHMARK_CAPTURE(parse_absolute, ipc_request_http, "http://ipc.localhost/check_server_reachable");

void parse_relative(benchmark::State& state) {
  const Url base = *Url::parse("https://chat.kivo.ai/app/chat?chatId=1");
  // Read after the base address is parsed, so that the set-up does not count towards the
  // iterations.
  const long before = g_allocations.load();
  for (auto _ : state) {
    auto url = Url::parse("../settings?tab=general", &base);
    benchmark::DoNotOptimize(url);
  }
  report_allocations(state, before);
}
BENCHMARK(parse_relative);

void match_public_chat_pattern(benchmark::State& state) {
  // Compiled once outside the loop, so only matching is measured.
  const UrlPattern pattern = *UrlPattern::compile("https://chat.kivo.ai/*");
  const Url page = *Url::parse("https://chat.kivo.ai/app?chatId=42#m");
  const long before = g_allocations.load();
  for (auto _ : state)
    benchmark::DoNotOptimize(pattern.matches(page));
  report_allocations(state, before);
}
BENCHMARK(match_public_chat_pattern);

}  // namespace

BENCHMARK_MAIN();
