#pragma once
// Debug trace lines (the heartbeat, upload progress). Off unless a sink is installed;
// the UI routes them into a logging category that is off by default.
#include <functional>
#include <string>

namespace tarvo {

void setTraceSink(std::function<void(const std::string&)> sink);
void trace(const std::string& line);

}  // namespace tarvo
