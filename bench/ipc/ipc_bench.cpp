// Round trip of a sync command from a page: ours (ipc_page_app: the real core, gate, page API
// and page-message bridge on the GTK runtime) against the bare engine's script message handler
// answering with an evaluated script (bench/baseline), run alternately in the same run, at
// 100 B, 10 KB and 1 MB of argument. Each program is a new process with an empty private home.
//
// `--off WHAT` (repeatable) switches one of our additions off in our program (see
// ipc_page_app.cpp: scripts, policy, bridge, answer), to find which one the time goes to.
//
//   ipc_bench [--series S] [--calls N] [--sizes A,B,...] [--off WHAT]... [--no-compositing]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/compare/alternating_run.h"
#include "bench/compare/child_program.h"
#include "bench/compare/comparison_report.h"

namespace {

using bench::ChildProgram;

struct Size {
  long bytes;
  const char* name;
  double goal;
};
constexpr Size SIZES[] = {
    {100, "100 B", 1.10}, {10 * 1024, "10 KB", 1.15}, {1024 * 1024, "1 MB", 1.30}};

struct CallSamples {
  std::vector<double> round_trips;
  double ui_cpu_us = 0;   // per call
  double web_cpu_us = 0;  // per call
};

std::optional<CallSamples> samples_of(std::vector<std::string> arguments) {
  ChildProgram program(std::move(arguments));
  const auto deadline = ChildProgram::Clock::now() + std::chrono::seconds(300);
  auto line = program.wait_for_event("samples", deadline);
  auto cpu = program.wait_for_event("cpu", deadline);
  if (!line || !cpu) {
    std::fprintf(stderr, "%s gave no samples\n%s\n", program.home().c_str(),
                 program.output().c_str());
    return std::nullopt;
  }
  CallSamples samples;
  std::istringstream in(line->substr(line->find(' ') + 1));
  std::string value;
  while (std::getline(in, value, ','))
    samples.round_trips.push_back(std::atof(value.c_str()));
  std::istringstream cpu_in(cpu->substr(cpu->find(' ') + 1));
  cpu_in >> samples.ui_cpu_us >> samples.web_cpu_us;
  program.wait_for_exit(ChildProgram::Clock::now() + std::chrono::seconds(10));
  return samples;
}

struct Options {
  bench::RunOptions run;
  // 0: 5,000 calls, 1,000 at 1 MB. Shorter runs (a fifth of a second at 100 B) gave series
  // whose medians moved by a third from one to the next on a shared machine.
  long calls = 0;
  std::vector<long> sizes;
  std::vector<std::string> off;  // forwarded to our program as "--off WHAT"
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (bench::take_run_option(argc, argv, i, options.run)) {
      continue;
    } else if (arg == "--calls" && i + 1 < argc) {
      options.calls = std::atol(argv[++i]);
    } else if (arg == "--sizes" && i + 1 < argc) {
      std::istringstream in(argv[++i]);
      std::string value;
      while (std::getline(in, value, ','))
        options.sizes.push_back(std::atol(value.c_str()));
    } else if (arg == "--off" && i + 1 < argc) {
      options.off.push_back(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: ipc_bench [--series S] [--calls N] [--sizes A,B,...] [--off WHAT]... "
                   "[--no-compositing]\n");
      std::exit(2);
    }
  }
  if (options.run.series < 1 || (options.calls != 0 && options.calls < 2)) std::exit(2);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  std::string switched_off = "; switched off in ours:";
  for (const auto& what : options.off)
    switched_off += " " + what;
  if (options.off.empty()) switched_off += " nothing";
  bench::start_run("sync command round trip from a page", options.run, switched_off);
  bool met = true;
  for (const Size& size : SIZES) {
    if (!options.sizes.empty() &&
        std::find(options.sizes.begin(), options.sizes.end(), size.bytes) == options.sizes.end()) {
      continue;
    }
    const long calls =
        options.calls != 0 ? options.calls : (size.bytes >= 1024 * 1024 ? 1000 : 5000);
    bench::Comparison comparison(std::string("round trip, ") + size.name + " argument", "us",
                                 {bench::Goal::Kind::Ratio, size.goal});
    // CPU per call in each process, one figure per program run: steadier than the round trip
    // on a busy machine, and it tells which side the time goes to.
    bench::Comparison ui_cpu(std::string("UI process CPU per call, ") + size.name, "us", {});
    bench::Comparison web_cpu(std::string("web process CPU per call, ") + size.name, "us", {});
    const std::string bytes = std::to_string(size.bytes);
    const std::string count = std::to_string(calls);
    std::vector<std::string> ours_arguments{IPC_PAGE_APP_PROGRAM, bytes, count};
    for (const auto& what : options.off) {
      ours_arguments.push_back("--off");
      ours_arguments.push_back(what);
    }
    for (int series = 0; series < options.run.series; ++series) {
      std::optional<CallSamples> ours;
      std::optional<CallSamples> bare;
      bench::run_in_turn(
          series, [&] { ours = samples_of(ours_arguments); },
          [&] {
            bare = samples_of({BARE_ENGINE_PROGRAM, "calls", bytes, count});
          });
      if (!ours || !bare) return 1;
      comparison.add_series(bench::summarize(ours->round_trips),
                            bench::summarize(bare->round_trips));
      ui_cpu.add_series(bench::summarize({ours->ui_cpu_us}), bench::summarize({bare->ui_cpu_us}));
      web_cpu.add_series(bench::summarize({ours->web_cpu_us}),
                         bench::summarize({bare->web_cpu_us}));
    }
    met = bench::print_results({&comparison}) && met;
    bench::print_results({&ui_cpu, &web_cpu});
  }
  return met ? 0 : 3;
}
