/*
 * Runs a procedure on its own thread, which others can ask to stop, join and query for an exit
 * code. Each run has its own State, held by the owner and the thread's lambda; the worker reaches
 * it through a thread-local pointer. A stop sets a flag for StopRequested and an event that cuts
 * Sleep short, but the procedure must return by itself.
 */
#include "thread.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "message_box_win32.h"
#include "thread_stop.h"
#include "ui_thread.h"

// The stop request is an event: a worker waits on it beside its sockets
// (sockets::WaitReadable), so no worker is ever terminated by force.
struct WorkerThread::State {
  std::mutex mutex;
  bool stop = false;
  std::atomic<bool> finished{false};
  unsigned exitCode = 0;
  HANDLE stopEvent = nullptr;
  std::atomic<DWORD> threadId{0};  // for closing its message boxes
  std::thread thread;

  ~State() {
    if (stopEvent != nullptr) ::CloseHandle(stopEvent);
  }
};

namespace {
thread_local WorkerThread::State* tCurrent = nullptr;
}

WorkerThread::~WorkerThread() { Stop(); }

bool WorkerThread::Start(Proc proc, void* param) {
  // Waits for an earlier run without asking it to stop.
  Join();
  auto state = std::make_shared<State>();
  state->stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (state->stopEvent == nullptr) return false;
  try {
    // The captured copy keeps State alive for tCurrent even after a detach.
    state->thread = std::thread([state, proc, param] {
      tCurrent = state.get();
      state->threadId.store(::GetCurrentThreadId());
      unsigned code = proc(param);
      state->exitCode = code;
      // Stored after exitCode, so whoever reads true with acquire also sees the code.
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
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  ::SetEvent(state_->stopEvent);
  // A box the worker shows waits in its own loop: it goes with the stop.
  if (const DWORD id = state_->threadId.load()) CloseThreadMessageBoxes(id);
  if (wake) wake();
}

void WorkerThread::Join() {
  if (!state_ || !state_->thread.joinable()) return;
  if (state_->thread.get_id() == std::this_thread::get_id()) {
    state_->thread.detach();  // a thread cannot join itself
    return;
  }
  // The worker may be blocked in RunOnUiThread; a plain join here would deadlock, so its requests
  // are served until it finishes.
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

// 0 also means not started or still running.
unsigned WorkerThread::ExitCode() const {
  if (!state_ || !state_->finished.load(std::memory_order_acquire)) return 0;
  return state_->exitCode;
}

// False once a stop is requested: Sleep(500) stopped after 100 ms returns then, and later calls
// return at once because the event stays set.
bool Sleep(unsigned ms) {
  WorkerThread::State* self = tCurrent;
  if (self == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }
  return ::WaitForSingleObject(self->stopEvent, ms) == WAIT_TIMEOUT;
}

bool StopRequested() {
  WorkerThread::State* self = tCurrent;
  if (self == nullptr) return false;
  std::lock_guard lock(self->mutex);
  return self->stop;
}

HANDLE CurrentStopEvent() { return tCurrent != nullptr ? tCurrent->stopEvent : nullptr; }
