#pragma once
// Synchronous calls from link threads into the UI thread.
#include <functional>

namespace tarvo {

// Runs fn on the UI thread and returns when it has run (directly when already there).
// Once shutdown has begun it returns at once without running fn.
void runOnUi(const std::function<void()>& fn);
void beginUiShutdown();
// A new main window starts serving synchronous calls again.
void resetUiShutdown();
bool uiShuttingDown();
bool onUiThread();

}  // namespace tarvo
