// Worker threads that are stopped without forced termination: a stop request
// wakes the thread's Sleep() and its sockets::WaitReadable(); the owner may
// also wake other blocking socket calls (shutdown, POSIX only), then joins.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

class WorkerThread {
 public:
  using Proc = unsigned (*)(void* param);

  WorkerThread() = default;
  ~WorkerThread();  // Stop()
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts proc(param) on a new thread; a thread left from an earlier Start
  // must have finished (it is joined first). False if it cannot be created.
  bool Start(Proc proc, void* param);
  // Asks the thread to stop, then runs `wake` (e.g. shutting a socket down).
  void RequestStop(const std::function<void()>& wake = {});
  // Waits for the thread to end. On the UI thread, requests the worker makes
  // to the UI thread meanwhile are still served, so a join never deadlocks.
  void Join();
  void Stop(const std::function<void()>& wake = {}) {
    RequestStop(wake);
    Join();
  }
  bool Running() const;       // started and not yet finished
  unsigned ExitCode() const;  // of the last finished run

  struct State;  // shared with the running thread

 private:
  std::shared_ptr<State> state_;
};

// On a WorkerThread: waits `ms` or until a stop is requested; false when
// stopped. Elsewhere (the UI thread): a plain sleep, always true.
bool Sleep(unsigned ms);
// True once the calling worker thread has been asked to stop.
bool StopRequested();
