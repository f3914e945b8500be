/*
 * Hands trace lines to one installed sink, which runs under the lock and so must not call trace()
 * or setTraceSink() itself.
 */
#include "link/Trace.h"

#include <mutex>

namespace tarvo {

namespace {
std::mutex g_traceMutex;  // guards g_traceSink
std::function<void(const std::string&)> g_traceSink;
}  // namespace

void setTraceSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_traceSink = std::move(sink);
}

void trace(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  if (g_traceSink) g_traceSink(line);
}

}  // namespace tarvo
