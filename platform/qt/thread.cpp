/*
 * Runs a procedure on a worker thread that can be asked to stop and joined without deadlocking the
 * UI thread. Owner and thread share one State, so it outlives whichever lets go first. A stop
 * request sets a flag, wakes Sleep and makes an eventfd readable for code that waits in poll; the
 * procedure has to notice it and return by itself.
 */
#include "thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "thread_stop.h"
#include "ui_thread.h"

struct WorkerThread::State {
  std::mutex mutex;
  std::condition_variable stopChanged;
  bool stop = false;
  std::atomic<bool> finished{false};
  unsigned exitCode = 0;
  int stopFd = -1;  // eventfd, readable once stop is requested
  std::thread thread;

  ~State() {
    if (stopFd >= 0) ::close(stopFd);
  }
};

namespace {
// Set by the thread itself and valid while its procedure runs, as the thread's lambda holds a
// reference to the State.
thread_local WorkerThread::State* tCurrent = nullptr;
}

WorkerThread::~WorkerThread() { Stop(); }

bool WorkerThread::Start(Proc proc, void* param) {
  Join();
  auto state = std::make_shared<State>();
  state->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->stopFd < 0) return false;
  try {
    state->thread = std::thread([state, proc, param] {
      tCurrent = state.get();
      unsigned code = proc(param);
      state->exitCode = code;
      // Stored after exitCode with release order, so a reader that sees finished also sees the
      // code. Wake comes last, for a UI thread waiting in Join.
      state->finished.store(true, std::memory_order_release);
      ui_thread_detail::Wake();
    });
  } catch (const std::system_error&) {
    return false;
  }
  state_ = std::move(state);
  return true;
}

void WorkerThread::RequestStop(const std::function<void()>& wake) {
  if (!state_) return;
  {
    // Changed under the mutex, or a Sleep that has just tested the flag but is not yet waiting
    // would miss the notification.
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->stopChanged.notify_all();
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(state_->stopFd, &one, sizeof one);
  if (wake) wake();
}

void WorkerThread::Join() {
  if (!state_ || !state_->thread.joinable()) return;
  if (state_->thread.get_id() == std::this_thread::get_id()) {
    state_->thread.detach();  // a thread cannot join itself
    return;
  }
  // The worker may be blocked in RunOnUiThread, so a plain join here could wait forever. Requests
  // are served until it has finished.
  if (IsUiThread()) {
    auto state = state_;
    ui_thread_detail::ServeUntil(
        [state] { return state->finished.load(std::memory_order_acquire); });
  }
  state_->thread.join();
}

bool WorkerThread::Running() const {
  return state_ && state_->thread.joinable() && !state_->finished.load(std::memory_order_acquire);
}

unsigned WorkerThread::ExitCode() const {
  if (!state_ || !state_->finished.load(std::memory_order_acquire)) return 0;
  return state_->exitCode;
}

bool Sleep(unsigned ms) {
  WorkerThread::State* self = tCurrent;
  if (self == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }
  std::unique_lock lock(self->mutex);
  // True after the full time, false on a stop. The flag is tested before waiting, so a stop
  // already requested returns at once.
  return !self->stopChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                     [self] { return self->stop; });
}

bool StopRequested() {
  WorkerThread::State* self = tCurrent;
  if (self == nullptr) return false;
  std::lock_guard lock(self->mutex);
  return self->stop;
}

int CurrentStopFd() { return tCurrent != nullptr ? tCurrent->stopFd : -1; }
