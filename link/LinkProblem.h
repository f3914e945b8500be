#pragma once
// Why the last connection attempt of a slot failed; None once its device answers again.
namespace tarvo {

enum class LinkProblem { None, Refused, Unreachable, TimedOut, NoAnswer, Failed };

}  // namespace tarvo
