/*
 * Finds a process's descendants in /proc and adds up their peak memory or CPU time. process_tree
 * takes one snapshot of the parent links, and the public functions then read the files of each
 * process it lists. Processes may end between these steps, so an unreadable file counts as a
 * missing process or as no time, not as an error.
 */
#include "bench/compare/process_memory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace bench {

namespace {

struct ProcessLink {
  pid_t parent = 0;
  std::string command;
};

std::optional<ProcessLink> read_link(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name may itself hold spaces or parentheses, so it runs from the first "(" to the last ")".
  // "42 (a) b) S 7" gives the name "a) b" and the parent 7.
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 >= text.size()) {
    return std::nullopt;
  }
  ProcessLink link;
  link.command = text.substr(open + 1, close - open - 1);
  link.parent = static_cast<pid_t>(std::atol(text.c_str() + close + 4));  // after ") S "
  return link;
}

std::optional<double> peak_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The kernel gives this in kB: 204800 becomes 200 MiB. A process without the line, such as a
    // zombie, yields nothing.
    if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return std::nullopt;
}

// Nanoseconds on a CPU of every thread of a process.
double process_cpu_ns(pid_t pid) {
  double sum = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(entry.path() / "schedstat");
    double on_cpu = 0;
    // The first number of schedstat is the time spent running; a thread that has just ended adds
    // nothing.
    if (in >> on_cpu) sum += on_cpu;
  }
  return sum;
}

// The process and its descendants with their short names, the process first.
std::vector<std::pair<pid_t, std::string>> process_tree(pid_t root) {
  // Keyed by parent pid, so that one pass over /proc is enough to find the children at every
  // level.
  std::multimap<pid_t, std::pair<pid_t, std::string>> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::atol(name.c_str()));
    if (auto link = read_link(pid)) children.emplace(link->parent, std::pair{pid, link->command});
  }
  std::vector<std::pair<pid_t, std::string>> tree;
  auto root_link = read_link(root);
  if (!root_link) return tree;
  tree.emplace_back(root, root_link->command);
  // The list grows while it is walked, level by level. It is indexed because push_back may move
  // the elements and would invalidate iterators.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    auto [first, last] = children.equal_range(tree[i].first);
    for (auto it = first; it != last; ++it)
      tree.push_back(it->second);
  }
  return tree;
}

bool is_web_process(std::string_view command) {
  // The kernel cuts short names to 15 characters, which drops the last "s" of WebKitWebProcess.
  return command.starts_with("WebKitWebProces");
}

}  // namespace

std::vector<ProcessMemory> process_tree_memory(pid_t root) {
  std::vector<ProcessMemory> measured;
  for (const auto& [pid, command] : process_tree(root)) {
    if (auto peak = peak_mib(pid)) measured.push_back({pid, command, *peak});
  }
  return measured;
}

TreeCpu process_tree_cpu(pid_t root) {
  TreeCpu cpu;
  for (const auto& [pid, command] : process_tree(root)) {
    if (pid == root) cpu.ui_ns = process_cpu_ns(pid);
    if (is_web_process(command)) cpu.web_ns += process_cpu_ns(pid);
  }
  return cpu;
}

double web_process_peak_mib(const std::vector<ProcessMemory>& tree) {
  double sum = 0;
  for (const auto& process : tree) {
    if (is_web_process(process.command)) sum += process.peak_mib;
  }
  return sum;
}

}  // namespace bench
