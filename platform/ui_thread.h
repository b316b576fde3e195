// Marshalling to the UI thread. A worker that reads or changes a control has
// the UI thread carry the request out and waits for it. The UI thread serves
// requests whenever it waits for events (modal dialogs and message boxes
// included) and while it joins a worker thread.
#pragma once

#include <functional>
#include <type_traits>

bool IsUiThread();
// Runs `fn` on the UI thread and waits until it has run. Called on the UI
// thread, runs it directly. Returns false if the UI thread no longer serves
// requests (the program is ending).
bool RunOnUiThread(const std::function<void()>& fn);
// Queues `fn` for the UI thread without waiting.
void PostToUiThread(std::function<void()> fn);

// RunOnUiThread for a call with a result; a default value when not served.
template <typename F>
auto UiCall(F&& fn) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    RunOnUiThread(fn);
  } else {
    R result{};
    RunOnUiThread([&] { result = fn(); });
    return result;
  }
}

namespace ui_thread_detail {
// Called once the Qt application exists, on the thread that will be the UI thread.
void Install();
// At program end: pending and future requests fail instead of waiting.
void Uninstall();
// On the UI thread: serves queued requests until `done` holds. `done` is
// re-checked whenever a request was served or Wake() was called.
void ServeUntil(const std::function<bool()>& done);
// Wakes a ServeUntil so that it re-checks its condition.
void Wake();
}  // namespace ui_thread_detail
