#pragma once
// The line of text above the progress bar: what the work holding the window does now. Written by
// that work from any thread, as often as it likes; the window reads it in coarse steps on its own
// timer, so no record or block costs the UI thread anything.
#include <cstdint>
#include <string>

namespace tarvo {

enum class ProgressWork { None, Receiving, WritingWorkbook, WritingText, SendingSystem, SavingBackground };

struct ProgressNote {
  const void* owner = nullptr;  // the page whose work it is; the window shows only its opener's
  ProgressWork work = ProgressWork::None;
  int64_t done = 0;  // records received, bytes sent
  int64_t total = 0;
  std::string host;  // the device's address, for Receiving
  int channel = 0;   // 1 or 2, for SavingBackground
};

// Each page's work keeps a note of its own: one that does not hold the window overwrites no other's.
void noteProgress(const ProgressNote& note);
ProgressNote progressNote(const void* owner);
void forgetProgress(const void* owner);
// The line in the current language; empty for None.
std::string progressText(const ProgressNote& note);

}  // namespace tarvo
