#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// One process of a measured program's tree and its peak resident set (VmHWM).
struct ProcessMemory {
  pid_t pid = 0;
  std::string command;  // the kernel's short name ("WebKitWebProces" for the web process)
  double peak_mib = 0;
};

// The process and all its descendants, the process first; processes that ended are missing.
std::vector<ProcessMemory> process_tree_memory(pid_t root);

// The web processes' peaks added up (the engine may keep more than one, e.g. after a
// navigation to another site); 0 when there is none.
double web_process_peak_mib(const std::vector<ProcessMemory>& tree);

// CPU time spent so far by a process tree's UI process (the root) and its web processes, all
// threads, in nanoseconds (the scheduler's own accounting, exact to the nanosecond).
struct TreeCpu {
  double ui_ns = 0;
  double web_ns = 0;
};
TreeCpu process_tree_cpu(pid_t root);

}  // namespace bench
