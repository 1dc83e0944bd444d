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
    if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return std::nullopt;
}

}  // namespace

std::vector<ProcessMemory> process_tree_memory(pid_t root) {
  std::multimap<pid_t, std::pair<pid_t, std::string>> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::atol(name.c_str()));
    if (auto link = read_link(pid)) children.emplace(link->parent, std::pair{pid, link->command});
  }
  std::vector<ProcessMemory> tree;
  auto root_link = read_link(root);
  if (!root_link) return tree;
  tree.push_back({root, root_link->command, 0});
  for (std::size_t i = 0; i < tree.size(); ++i) {
    auto [first, last] = children.equal_range(tree[i].pid);
    for (auto it = first; it != last; ++it)
      tree.push_back({it->second.first, it->second.second, 0});
  }
  std::vector<ProcessMemory> measured;
  for (auto& process : tree) {
    if (auto peak = peak_mib(process.pid)) {
      process.peak_mib = *peak;
      measured.push_back(process);
    }
  }
  return measured;
}

double web_process_peak_mib(const std::vector<ProcessMemory>& tree) {
  double sum = 0;
  for (const auto& process : tree) {
    if (process.command.starts_with("WebKitWebProces")) sum += process.peak_mib;
  }
  return sum;
}

}  // namespace bench
