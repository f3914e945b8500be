#pragma once
// For a test that runs no event loop: waits for a condition another thread brings about, with a
// bound far beyond a loaded machine under the sanitizers; true once it holds.
#include <chrono>
#include <thread>

namespace tarvo::testing {

template <typename Pred>
bool waitUntil(Pred&& pred, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // how often it looks, not a wait for anything
  }
  return true;
}

}  // namespace tarvo::testing
