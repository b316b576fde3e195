#include "thread.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "thread_stop.h"
#include "ui_thread.h"

// The stop request is the implementation's signal, which a worker's waits
// watch beside its sockets, so no worker is ever terminated by force.
struct WorkerThread::State {
  std::mutex mutex;
  bool stop = false;
  std::atomic<bool> finished{false};
  unsigned exitCode = 0;
  thread_detail::StopSignal signal;
  std::thread thread;
};

namespace {
thread_local WorkerThread::State* tCurrent = nullptr;
}

const thread_detail::StopSignal* thread_detail::CurrentStopSignal() {
  return tCurrent != nullptr ? &tCurrent->signal : nullptr;
}

WorkerThread::~WorkerThread() { Stop(); }

bool WorkerThread::Start(Proc proc, void* param) {
  Join();
  auto state = std::make_shared<State>();
  if (!state->signal.Open()) return false;
  // Published before the thread runs: a stop asked for from the worker's own
  // thread (a hook there) as it starts would otherwise find no state.
  state_ = state;
  try {
    state->thread = std::thread([state, proc, param] {
      tCurrent = state.get();
      state->signal.Started();
      unsigned code = proc(param);
      state->exitCode = code;
      state->finished.store(true, std::memory_order_release);
      ui_thread_detail::Wake();
    });
  } catch (const std::system_error&) {
    state_.reset();
    return false;
  }
  return true;
}

void WorkerThread::RequestStop(const std::function<void()>& wake) {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    // Set before the signal is raised, so a worker woken by it finds StopRequested true.
    state_->stop = true;
  }
  state_->signal.Raise();
  if (wake) wake();
}

void WorkerThread::Join() {
  if (!state_ || !state_->thread.joinable()) return;
  if (state_->thread.get_id() == std::this_thread::get_id()) {
    // The thread's lambda holds its own shared pointer to the State, which therefore outlives this
    // object if need be.
    state_->thread.detach();  // a thread cannot join itself
    return;
  }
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
  return !self->signal.Wait(ms);
}

bool StopRequested() {
  WorkerThread::State* self = tCurrent;
  if (self == nullptr) return false;
  std::lock_guard lock(self->mutex);
  return self->stop;
}
