/*
 * Adds up the run time of a process's threads and picks out its resident memory, both from /proc
 * text, with nullopt when the source cannot be read.
 */
#include "proc_sample.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

std::optional<double> ProcessCpuSeconds(pid_t pid) {
  // Per-thread run time in nanoseconds: finer than the clock ticks of /proc/PID/stat.
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return std::nullopt;
  double total = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
    double runNs = 0;
    // A thread that ends between the listing and this read adds nothing.
    if (schedstat >> runNs) total += runNs;
  }
  ::closedir(dir);
  return total / 1e9;
}

std::optional<long> ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      long kib = 0;
      if (fields >> kib) return kib;
    }
  }
  // Reached when the process is gone or has no VmRSS line, as with kernel threads.
  return std::nullopt;
}
