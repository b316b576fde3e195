// The load generator: N fake clients in one process against a running
// TesselServer, through one round, printing one "name value" line per figure.
//
//   tessel_loadgen --clients N --server-pid PID --add-item CMD --close-add CMD
//                  --start CMD --close-results CMD [--item NAME] [--idle-seconds S]
//                  [--capacity 1]
//   tessel_loadgen --sample-pid PID [--idle-seconds S]
//   tessel_loadgen --join N --server-pid PID --add-item CMD --close-add CMD
//                  [--probe CMD]
//
// The CMDs are shell commands that act as the organiser (xdotool under Xvfb).
// With --capacity N is the most the server lists: after the round one more
// connection must be closed by the server at once, unlisted, while the others
// stay connected. With --join the item is added first and N
// clients then connect together: the time until the last one has the list.
// The probe (bench/window_probe.py silence) runs through the join and is
// stopped with SIGTERM once every client has the list; like every CMD it
// prints its own figures to the same output.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "keepalive_passes.h"
#include "load_clients.h"
#include "proc_sample.h"

extern char** environ;

namespace {

using std::chrono::duration;
using std::chrono::milliseconds;
using std::chrono::seconds;

double Ms(Clock::duration d) { return duration<double, std::milli>(d).count(); }

[[noreturn]] void Fail(const std::string& what) {
  std::printf("error %s\n", what.c_str());
  std::fflush(stdout);
  std::exit(1);
}

void Report(const char* name, double value) {
  std::printf("%s %.3f\n", name, value);
  std::fflush(stdout);
}

pid_t Spawn(const std::string& command) {
  if (command.empty()) return -1;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    Fail("cannot run: " + command);
  }
  return pid;
}

// Keeps reading the clients while the organiser's command runs.
void WaitCommand(LoadClients& clients, pid_t pid, const std::string& what,
                 Clock::duration wait = seconds(120)) {
  if (pid < 0) return;
  int status = 0;
  if (!clients.PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, wait)) {
    Fail(what + ": command did not finish");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(what + ": command failed");
}

// Waits until every client has received `kind` since the mark; fails if one
// does not or a connection is lost.
void AwaitAll(LoadClients& clients, std::int32_t kind, Clock::duration wait, const char* what) {
  const std::size_t n = clients.Size();
  const bool done =
      clients.PumpUntil([&] { return clients.OpenCount() < n || clients.AllHave(kind); }, wait);
  if (!done || clients.OpenCount() < n) Fail(std::string(what) + ": not received by every client");
}

void SampleIdle(pid_t pid, Clock::duration span, LoadClients* clients) {
  const auto cpu0 = ProcessCpuSeconds(pid);
  const auto t0 = Clock::now();
  if (clients != nullptr) {
    clients->PumpFor(span);
  } else {
    ::usleep(static_cast<useconds_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(span).count()));
  }
  const auto cpu1 = ProcessCpuSeconds(pid);
  const auto rss = ResidentKiB(pid);
  if (!cpu0 || !cpu1 || !rss) Fail("cannot read /proc of process " + std::to_string(pid));
  Report("idle_cpu_percent", 100.0 * (*cpu1 - *cpu0) / duration<double>(Clock::now() - t0).count());
  Report("rss_mib", static_cast<double>(*rss) / 1024.0);
}

struct Options {
  std::size_t clients = 0;
  pid_t serverPid = 0;
  std::u16string item = u"A";
  std::map<std::string, std::string> commands;
  int idleSeconds = 10;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--clients") {
      o.clients = std::stoul(value);
    } else if (key == "--server-pid" || key == "--sample-pid") {
      o.serverPid = static_cast<pid_t>(std::stol(value));
      if (key == "--sample-pid") o.commands["sample"] = "";
    } else if (key == "--item") {
      o.item.assign(value.begin(), value.end());  // ASCII names only
    } else if (key == "--join") {
      o.clients = std::stoul(value);
      o.commands["join"] = "";
    } else if (key == "--idle-seconds") {
      o.idleSeconds = std::stoi(value);
    } else {
      o.commands[key.substr(2)] = value;
    }
  }
  return o;
}

// Before the broadcasts shared their pause each join sent the list to every
// client listed so far, 500 ms apiece: that floor is reported.
void MeasureJoin(const Options& o, const std::string& addItem, const std::string& closeAdd,
                 const std::string& probe) {
  const std::size_t n = o.clients;
  LoadClients clients;
  WaitCommand(clients, Spawn(addItem), "add-item");
  WaitCommand(clients, Spawn(closeAdd), "close-add");
  const double floor = 250.0 * static_cast<double>(n) * static_cast<double>(n + 1);
  const auto wait = seconds(60) + milliseconds(static_cast<long>(2 * floor));
  const pid_t prober = Spawn(probe);
  if (prober >= 0) clients.PumpFor(seconds(1));  // its first presses come before the first connect
  const auto t0 = Clock::now();
  // Connected means listed; a keep-alive can come before the list, so wait
  // for the list itself.
  if (!clients.Connect(n, wait)) Fail("connect");
  AwaitAll(clients, MSG_ITEM_LIST, wait, "item list after joining");
  Clock::time_point last{};
  for (std::size_t i = 0; i < n; ++i) {
    last = std::max(last, clients.FirstSince(i, MSG_ITEM_LIST)->at);
  }
  if (prober >= 0) {
    ::kill(prober, SIGTERM);
    WaitCommand(clients, prober, "probe", seconds(300));
  }
  Report("clients", static_cast<double>(n));
  Report("join_ms", Ms(last - t0));
  Report("join_floor_ms", floor);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  if (o.serverPid <= 0) Fail("usage: see the top of loadgen_main.cpp");
  if (o.commands.count("sample") != 0) {
    SampleIdle(o.serverPid, seconds(o.idleSeconds), nullptr);
    return 0;
  }
  const std::size_t n = o.clients;
  if (n == 0) Fail("--clients must be at least 1");
  if (!LoadClients::RaiseDescriptorLimit(n)) Fail("descriptor limit too low");
  const bool capacity = o.commands.count("capacity") != 0;
  auto command = [&](const char* name) {
    const auto it = o.commands.find(name);
    return it == o.commands.end() ? std::string() : it->second;
  };
  if (o.commands.count("join") != 0) {
    MeasureJoin(o, command("add-item"), command("close-add"), command("probe"));
    return 0;
  }

  // Connect while the item list is empty: no list pauses yet.
  LoadClients clients;
  const auto t0 = Clock::now();
  if (!clients.Connect(n, seconds(60) + milliseconds(100) * n)) Fail("connect");
  Report("clients", static_cast<double>(n));
  Report("connect_ms", Ms(Clock::now() - t0));

  // Idle: keep-alive passes, and what the server costs meanwhile.
  clients.PumpFor(seconds(2));
  std::vector<Clock::time_point> keepAlives;
  clients.SetObserver([&](std::size_t, const Arrival& a) {
    if (a.kind == MSG_KEEPALIVE) keepAlives.push_back(a.at);
  });
  SampleIdle(o.serverPid, seconds(o.idleSeconds), &clients);
  clients.SetObserver({});
  std::vector<std::chrono::nanoseconds> passes = KeepAlivePassDurations(keepAlives, n);
  if (passes.empty()) Fail("no complete keep-alive pass");
  std::sort(passes.begin(), passes.end());
  Report("keepalive_passes", static_cast<double>(passes.size()));
  Report("keepalive_median_ms", Ms(passes[passes.size() / 2]));
  Report("keepalive_max_ms", Ms(passes.back()));

  // The organiser adds the item: one list broadcast (N x 500 ms before the
  // broadcasts shared their pause).
  const std::u16string listText = o.item + u"^";
  clients.MarkAll();
  const auto broadcastWait = seconds(60) + milliseconds(600) * n;
  WaitCommand(clients, Spawn(command("add-item")), "add-item", broadcastWait);
  AwaitAll(clients, MSG_ITEM_LIST, broadcastWait, "item list after adding");
  for (std::size_t i = 0; i < n; ++i) {
    if (clients.FirstSince(i, MSG_ITEM_LIST)->text != listText) Fail("wrong item list");
  }
  WaitCommand(clients, Spawn(command("close-add")), "close-add");

  // Round start: the press of "开始投票" to the last MSG_VOTE_START.
  clients.MarkAll();
  const auto pressed = Clock::now();
  const pid_t start = Spawn(command("start"));
  AwaitAll(clients, MSG_VOTE_START, broadcastWait, "start signal");
  WaitCommand(clients, start, "start");
  Clock::time_point lastStart{};
  for (std::size_t i = 0; i < n; ++i) {
    lastStart = std::max(lastStart, clients.FirstSince(i, MSG_VOTE_START)->at);
  }
  const double startFloor = 500.0 * static_cast<double>(n) + 200.0;
  Report("round_start_ms", Ms(lastStart - pressed));
  Report("round_start_floor_ms", startFloor);
  Report("round_start_overhead_percent",
         100.0 * (Ms(lastStart - pressed) - startFloor) / startFloor);

  // Every client votes at once; round end: the last ballot to the last results payload.
  clients.MarkAll();
  for (std::size_t i = 0; i < n; ++i) {
    if (!clients.SendBallot(i, o.item)) Fail("ballot of client " + std::to_string(i));
  }
  const auto lastBallot = Clock::now();
  AwaitAll(clients, MSG_RESULTS, seconds(60) + milliseconds(300) * n, "results");
  const std::string count = std::to_string(n);
  const std::u16string expected =
      o.item + u" (票数:" + std::u16string(count.begin(), count.end()) + u")^";
  Clock::time_point firstResults = Clock::time_point::max();
  Clock::time_point lastResults{};
  for (std::size_t i = 0; i < n; ++i) {
    const Arrival* a = clients.FirstSince(i, MSG_RESULTS);
    if (a->text != expected) Fail("wrong results payload");
    firstResults = std::min(firstResults, a->at);
    lastResults = std::max(lastResults, a->at);
  }
  const double endFloor = 200.0 * static_cast<double>(n) + 200.0;
  Report("round_end_ms", Ms(lastResults - lastBallot));
  Report("round_end_floor_ms", endFloor);
  Report("round_end_overhead_percent",
         100.0 * (Ms(lastResults - lastBallot) - endFloor) / endFloor);
  // From the first header (200 ms before the first payload) to the last payload.
  Report("results_broadcast_ms", Ms(lastResults - firstResults) + 200.0);
  Report("results_broadcast_floor_ms", 200.0 * static_cast<double>(n));
  Report("results_exact", 1);
  WaitCommand(clients, Spawn(command("close-results")), "close-results");

  if (capacity) {
    // The list is full: a newcomer is turned away, and nobody else is dropped.
    if (clients.Connect(1, seconds(30))) Fail("a client beyond the capacity was listed");
    const Peer& extra = clients[n];
    if (!extra.closedByServer || extra.listed)
      Fail("the client beyond the capacity was not turned away");
    clients.PumpFor(seconds(2));
    if (clients.OpenCount() != n) Fail("a listed client was dropped");
    Report("turned_away", 1);
  }
  return 0;
}
