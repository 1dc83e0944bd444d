// Start-up of the program against the bare engine (bench/baseline), launched alternately in the
// same run: launch to start page loaded, launch to the chat server's GET / (the start page waits
// 500 ms by design before its first check; the bare engine's figure is its page load), and the
// peak resident memory of the UI and web processes 3 s after the load. Each program starts with
// an empty private home; ours has a configuration naming a stub chat server on 127.0.0.1.
//
// Also printed, without a goal: launch to the start page's commit (the programs' own start-up) and
// the rest of its load (the page itself), to tell the two apart; and launch to start page loaded
// against the bare engine showing our own start page as the program serves it on this system
// (its built files, the page's font lists reduced to the families the system has), which leaves
// out what the page's content costs the engine and keeps what the program adds.
//
//   startup_bench [--series S] [--runs R] [--no-compositing]
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/compare/alternating_run.h"
#include "bench/compare/child_program.h"
#include "bench/compare/comparison_report.h"
#include "bench/compare/process_memory.h"
#include "src/platform/font_families.h"
#include "src/start_page/font_family_lists.h"
#include "tests/e2e/program/stub_chat_server.h"
#include "tests/unit/config/temp_dir.h"

namespace {

using bench::ChildProgram;
using Clock = ChildProgram::Clock;

constexpr std::string_view START_PAGE = "hostkit://localhost/index.html";
constexpr auto MEMORY_DELAY = std::chrono::seconds(3);
constexpr auto LAUNCH_TIMEOUT = std::chrono::seconds(60);

struct Launch {
  double committed_ms = 0;
  double loaded_ms = 0;
  double chat_get_ms = 0;  // ours only
  double ui_peak_mib = 0;
  double web_peak_mib = 0;
  int probes_before_get = 0;  // ours only: HEAD requests the server saw before GET /
  // Ours only: the chat page had finished loading when the memory was read, so the reading
  // holds both pages; on a busy machine it may not have, and the reading is smaller.
  bool chat_page_in_reading = false;
};

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The stamp of an event line "<name> <stamp> [uri]" when its address starts with `uri`.
std::optional<long long> stamp_of(const std::string& line, std::string_view uri) {
  const auto first = line.find(' ');
  const auto second = line.find(' ', first + 1);
  if (first == std::string::npos) return std::nullopt;
  if (!uri.empty() && (second == std::string::npos ||
                       !std::string_view(line).substr(second + 1).starts_with(uri))) {
    return std::nullopt;
  }
  return std::atoll(line.c_str() + first + 1);
}

std::optional<Clock::time_point> wait_for_page_event(ChildProgram& program, std::string_view name,
                                                     std::string_view uri,
                                                     Clock::time_point deadline) {
  while (auto line = program.wait_for_event(name, deadline)) {
    if (auto stamp = stamp_of(*line, uri)) return bench::stamp_time(*stamp);
  }
  return std::nullopt;
}

// When the page at `uri` committed and when it finished loading.
std::optional<std::pair<Clock::time_point, Clock::time_point>> wait_for_load(ChildProgram& program,
                                                                             std::string_view uri) {
  const auto deadline = Clock::now() + LAUNCH_TIMEOUT;
  const auto committed = wait_for_page_event(program, "load-committed", uri, deadline);
  if (!committed) return std::nullopt;
  const auto finished = wait_for_page_event(program, "load-finished", uri, deadline);
  if (!finished) return std::nullopt;
  return std::pair{*committed, *finished};
}

// When the memory was read.
Clock::time_point measure_memory(ChildProgram& program, Clock::time_point loaded, Launch& launch) {
  std::this_thread::sleep_until(loaded + MEMORY_DELAY);
  const auto read_at = Clock::now();
  const auto tree = bench::process_tree_memory(program.pid());
  if (!tree.empty()) launch.ui_peak_mib = tree.front().peak_mib;
  launch.web_peak_mib = bench::web_process_peak_mib(tree);
  return read_at;
}

// Whether a page at `uri` had finished loading by `when`, from the events that came so far.
bool loaded_by(ChildProgram& program, std::string_view uri, Clock::time_point when) {
  const auto drain_until = Clock::now() + std::chrono::milliseconds(50);
  bool loaded = false;
  while (auto line = program.wait_for_event("load-finished", drain_until)) {
    if (auto stamp = stamp_of(*line, uri); stamp && bench::stamp_time(*stamp) <= when) {
      loaded = true;
    }
  }
  return loaded;
}

std::optional<Launch> launch_ours() {
  kivo::e2e::StubChatServer server;
  server.serve_page("/", "<html><head><title>stub</title></head><body>stub</body></html>");
  const std::string config = nlohmann::json{{"server_url", server.origin()}}.dump();
  ChildProgram program({KIVO_OBSERVED_PROGRAM}, {}, [&](const std::filesystem::path& home) {
    std::filesystem::create_directories(home / ".config/kivo-desktop");
    std::ofstream(home / ".config/kivo-desktop/config.json") << config;
  });
  Launch launch;
  const auto loaded = wait_for_load(program, START_PAGE);
  if (!loaded) {
    std::fprintf(stderr, "ours: the start page did not load\n%s\n", program.output().c_str());
    return std::nullopt;
  }
  launch.committed_ms = ms_between(program.started(), loaded->first);
  launch.loaded_ms = ms_between(program.started(), loaded->second);
  if (!server.wait_for([](const auto& r) { return r.method == "GET" && r.path == "/"; },
                       std::chrono::duration_cast<std::chrono::milliseconds>(LAUNCH_TIMEOUT))) {
    std::fprintf(stderr, "ours: the chat server saw no GET /\n%s\n", program.output().c_str());
    return std::nullopt;
  }
  launch.chat_get_ms = ms_between(program.started(), Clock::now());
  for (const auto& request : server.requests()) {
    if (request.method == "GET" && request.path == "/") break;
    if (request.method == "HEAD") ++launch.probes_before_get;
  }
  const auto read_at = measure_memory(program, loaded->second, launch);
  launch.chat_page_in_reading = loaded_by(program, server.origin(), read_at);
  return launch;
}

// Our start page as the program serves it on this system, written into `folder`: the built
// files, the page's font lists reduced as the program reduces them. With the lists as built, the
// bare engine would look up families that our program never asks it for, and the comparison
// would not be like with like.
void write_served_start_page(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(KIVO_STAGED_FRONTEND)) {
    std::filesystem::copy(entry.path(), folder / entry.path().filename(),
                          std::filesystem::copy_options::recursive);
  }
  const std::filesystem::path page = folder / "index.html";
  kivo::testing::write_bytes(
      page, kivo::start_page::keep_present_font_families(kivo::testing::read_bytes(page),
                                                         kivo::platform::font_family_present));
}

// The bare engine with its own page ("load"), or with the files of `page_folder` ("page"); the
// memory is read for its own page only.
std::optional<Launch> launch_bare(const std::string& page_folder = {}) {
  const bool own_page = page_folder.empty();
  ChildProgram program(own_page
                           ? std::vector<std::string>{BARE_ENGINE_PROGRAM, "load"}
                           : std::vector<std::string>{BARE_ENGINE_PROGRAM, "page", page_folder});
  const auto loaded = wait_for_load(program, "");
  if (!loaded) {
    std::fprintf(stderr, "bare: the page did not load\n%s\n", program.output().c_str());
    return std::nullopt;
  }
  Launch launch;
  launch.committed_ms = ms_between(program.started(), loaded->first);
  launch.loaded_ms = ms_between(program.started(), loaded->second);
  if (own_page) measure_memory(program, loaded->second, launch);
  return launch;
}

struct Options {
  bench::RunOptions run;
  int runs = 10;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (bench::take_run_option(argc, argv, i, options.run)) {
      continue;
    } else if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: startup_bench [--series S] [--runs R] [--no-compositing]\n");
      std::exit(2);
    }
  }
  if (options.run.series < 1 || options.runs < 2) std::exit(2);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  bench::start_run("startup", options.run,
                   "; " + std::to_string(options.runs) + " launches of each in a series");
  using bench::Goal;
  bench::Comparison loaded("launch to start page loaded", "ms", {Goal::Kind::Ratio, 1.05});
  bench::Comparison chat_get("launch to chat server's GET / (bare: its page loaded)", "ms",
                             {Goal::Kind::Difference, 540});
  bench::Comparison ui_memory("UI process peak RSS 3 s after load", "MiB",
                              {Goal::Kind::Difference, 10});
  bench::Comparison web_memory("web process peak RSS 3 s after load", "MiB", {});
  bench::Comparison committed("launch to start page committed", "ms", {});
  bench::Comparison page_load("start page commit to loaded", "ms", {});
  bench::Comparison same_page("launch to start page loaded (bare: our start page as served)", "ms",
                              {});
  const kivo::testing::TempDir served_page;
  write_served_start_page(served_page.path());

  // One launch of each first, uncounted: the first start after a build reads cold files.
  if (!launch_ours() || !launch_bare() || !launch_bare(served_page.path().string())) return 1;
  int probes = -1;
  int chat_page_readings = 0;
  for (int series = 0; series < options.run.series; ++series) {
    std::vector<double> ours_loaded, ours_get, ours_ui, ours_web, ours_committed, ours_page;
    std::vector<double> bare_loaded, bare_ui, bare_web, bare_committed, bare_page;
    std::vector<double> bare_start_page_loaded;
    for (int run = 0; run < options.runs; ++run) {
      std::optional<Launch> ours;
      std::optional<Launch> bare;
      bench::run_in_turn(
          run, [&] { ours = launch_ours(); }, [&] { bare = launch_bare(); });
      if (!ours || !bare) return 1;
      ours_loaded.push_back(ours->loaded_ms);
      ours_committed.push_back(ours->committed_ms);
      ours_page.push_back(ours->loaded_ms - ours->committed_ms);
      bare_committed.push_back(bare->committed_ms);
      bare_page.push_back(bare->loaded_ms - bare->committed_ms);
      ours_get.push_back(ours->chat_get_ms);
      ours_ui.push_back(ours->ui_peak_mib);
      ours_web.push_back(ours->web_peak_mib);
      bare_loaded.push_back(bare->loaded_ms);
      bare_ui.push_back(bare->ui_peak_mib);
      bare_web.push_back(bare->web_peak_mib);
      probes = std::max(probes, ours->probes_before_get);
      if (ours->chat_page_in_reading) ++chat_page_readings;
    }
    // Apart from the goals' alternation: a launch leaves the machine in a state the next one
    // starts from, and a third program between ours and the bare engine's moved their ratio by
    // several hundredths.
    for (int run = 0; run < options.runs; ++run) {
      const std::optional<Launch> bare_start_page = launch_bare(served_page.path().string());
      if (!bare_start_page) return 1;
      bare_start_page_loaded.push_back(bare_start_page->loaded_ms);
    }
    const auto bare_loaded_summary = bench::summarize(bare_loaded);
    loaded.add_series(bench::summarize(ours_loaded), bare_loaded_summary);
    chat_get.add_series(bench::summarize(ours_get), bare_loaded_summary);
    ui_memory.add_series(bench::summarize(ours_ui), bench::summarize(bare_ui));
    web_memory.add_series(bench::summarize(ours_web), bench::summarize(bare_web));
    committed.add_series(bench::summarize(ours_committed), bench::summarize(bare_committed));
    page_load.add_series(bench::summarize(ours_page), bench::summarize(bare_page));
    same_page.add_series(bench::summarize(ours_loaded), bench::summarize(bare_start_page_loaded));
  }
  std::printf("most HEAD requests the chat server saw before GET / in one launch: %d\n", probes);
  std::printf("launches of ours whose chat page had loaded when the memory was read: %d of %d\n",
              chat_page_readings, options.run.series * options.runs);
  const bool met = bench::print_results({&loaded, &chat_get, &ui_memory});
  bench::print_results({&web_memory, &committed, &page_load, &same_page});
  return met ? 0 : 3;
}
