// Marshalling to the UI thread. A worker that reads or changes a control has
// the UI thread carry the request out and waits for it. The UI thread serves
// requests whenever it waits for events (modal dialogs and message boxes
// included) and while it joins a worker thread.
#pragma once

#include <functional>

bool IsUiThread();
// Runs `fn` on the UI thread and waits until it has run. Called on the UI
// thread, runs it directly. Returns false if the UI thread is gone.
bool RunOnUiThread(const std::function<void()>& fn);
// Queues `fn` for the UI thread without waiting.
void PostToUiThread(std::function<void()> fn);
