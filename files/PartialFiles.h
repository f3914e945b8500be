#pragma once
// The partial files AtomicFile writes, and the removal of those a killed or crashed
// process left behind.
#include <string>

namespace tarvo {

// The hidden name of a new partial beside `targetName` (mkstemp's XXXXXX still to fill):
// ".tarvo-part-XXXXXX-" and the start of the target's name.
std::string partialTemplate(const std::string& folder, const std::string& targetName);
// Names of partial files of ours, this version's and those of earlier versions
// (".tarvo-part-…" of the record writers, ".partial-Video-….avi" of the recorder).
bool isPartialName(const std::string& name);

// Removes from `folder` the partials of ours (same owner) that no process holds open
// (their lock is free) and that were last written before this process started; a killed
// recording's partial that holds frames is never removed: it gets its recording's name, or
// "Video-…-2.avi" (-3, …) when that is taken. Returns how many partials went.
int removeStalePartials(const std::string& folder);
// The same, once per folder in the life of the process: what AtomicFile calls.
void removeStalePartialsOnce(const std::string& folder);

}  // namespace tarvo
