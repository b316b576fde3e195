#include "ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Request {
  std::function<void()> fn;
  bool done = false;
  bool failed = false;
};

const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Requests wait in our own queue, under our own mutex; a posted event wakes
// the UI thread. Posted events are delivered by every event loop, also by a
// modal loop that a request itself opens (socket notifiers are not).
class Dispatcher : public QObject {
 public:
  std::mutex mutex;
  std::condition_variable changed;  // a request finished, was queued, or Wake()
  std::deque<std::shared_ptr<Request>> queue;
  bool serving = true;
  std::thread::id uiThread = std::this_thread::get_id();

  // Runs every queued request; true if any ran.
  bool Drain() {
    bool ran = false;
    for (;;) {
      std::shared_ptr<Request> request;
      {
        std::lock_guard lock(mutex);
        if (queue.empty()) break;
        request = std::move(queue.front());
        queue.pop_front();
      }
      request->fn();
      ran = true;
      {
        std::lock_guard lock(mutex);
        request->done = true;
      }
      changed.notify_all();
    }
    return ran;
  }

 protected:
  bool event(QEvent* e) override {
    { std::lock_guard lock(mutex); }
    if (e->type() != kServeEvent) return QObject::event(e);
    Drain();
    return true;
  }
};

std::atomic<Dispatcher*> gDispatcher{nullptr};

std::shared_ptr<Request> Enqueue(Dispatcher* d, std::function<void()> fn) {
  auto request = std::make_shared<Request>();
  request->fn = std::move(fn);
  QEvent* wake = nullptr;
  {
    std::lock_guard lock(d->mutex);
    if (!d->serving) return nullptr;
    d->queue.push_back(request);
    // Made under our mutex, which the UI thread takes before reading it, so
    // the hand-over through Qt's queue is visible to race checkers too.
    wake = new QEvent(kServeEvent);
  }
  d->changed.notify_all();
  QCoreApplication::postEvent(d, wake);
  return request;
}

}  // namespace

bool IsUiThread() {
  Dispatcher* d = gDispatcher.load(std::memory_order_acquire);
  return d != nullptr && d->uiThread == std::this_thread::get_id();
}

bool RunOnUiThread(const std::function<void()>& fn) {
  Dispatcher* d = gDispatcher.load(std::memory_order_acquire);
  if (d == nullptr) return false;
  if (d->uiThread == std::this_thread::get_id()) {
    fn();
    return true;
  }
  auto request = Enqueue(d, fn);
  if (!request) return false;
  std::unique_lock lock(d->mutex);
  d->changed.wait(lock, [&] { return request->done || request->failed; });
  return request->done;
}

void PostToUiThread(std::function<void()> fn) {
  Dispatcher* d = gDispatcher.load(std::memory_order_acquire);
  if (d != nullptr) Enqueue(d, std::move(fn));
}

namespace ui_thread_detail {

void Install() {
  if (gDispatcher.load() == nullptr) gDispatcher.store(new Dispatcher, std::memory_order_release);
}

void Uninstall() {
  Dispatcher* d = gDispatcher.load(std::memory_order_acquire);
  if (d == nullptr) return;
  d->Drain();
  {
    std::lock_guard lock(d->mutex);
    d->serving = false;
    for (auto& request : d->queue) request->failed = true;
    d->queue.clear();
  }
  d->changed.notify_all();
  // The dispatcher stays allocated: late workers may still look at it.
}

void ServeUntil(const std::function<bool()>& done) {
  Dispatcher* d = gDispatcher.load(std::memory_order_acquire);
  if (d == nullptr) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return;
  }
  for (;;) {
    d->Drain();
    if (done()) return;
    std::unique_lock lock(d->mutex);
    // Bounded wait: `done` may depend on state this thread cannot be woken for.
    d->changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return !d->queue.empty(); });
  }
}

void Wake() {
  Dispatcher* d = gDispatcher.load(std::memory_order_acquire);
  if (d != nullptr) d->changed.notify_all();
}

}  // namespace ui_thread_detail
