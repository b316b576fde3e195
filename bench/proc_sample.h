// What a running process costs, read from /proc.
#pragma once

#include <sys/types.h>

#include <optional>

// CPU time (user and system, all threads) the process has used so far, in seconds.
std::optional<double> ProcessCpuSeconds(pid_t pid);
// Resident set size in KiB.
std::optional<long> ResidentKiB(pid_t pid);
