#pragma once
// The partial files AtomicFile writes, and the removal of those a killed or crashed
// process left behind.
#include <string>

#include "platform/Files.h"

namespace tarvo {

// The hidden name of a new partial beside `targetName` (mkstemp's XXXXXX still to fill):
// ".tarvo-part-XXXXXX-" and the start of the target's name.
std::string partialTemplate(const std::string& folder, const std::string& targetName);
// Names of partial files of ours: this version's ".tarvo-part-…", and those of earlier versions
// a registered recovery recognises.
bool isPartialName(const std::string& name);

// What became of a stale partial that a recovery looked at.
enum class Recovered { NotOne, Named, Kept };
// A writer whose partial keeps its work when the writer is gone (a recording) says what the file
// becomes: Named (renamed to a real name), Kept (left for the next time) or NotOne (removed as any
// partial). `target` is the name the partial was made for; `f` is open for reading and marked.
// An earlier version's partial (`olderName`) is only ever removed.
struct PartialRecovery {
  Recovered (*recover)(platform::Folder& folder, const char* partialName, const std::string& target, platform::File f);
  bool (*olderName)(const std::string& name);  // an earlier version's partial name of this writer
};
// Registered once at start, before any folder is cleaned; the first answer other than NotOne wins.
void addPartialRecovery(PartialRecovery r);

// Removes from `folder` the partials of ours (same owner) that no process holds open
// (their mark is free) and that were last written before this process started, unless a
// registered recovery keeps or renames one. Returns how many partials went (renamed or removed).
int removeStalePartials(const std::string& folder);
// The same, once per folder in the life of the process: what AtomicFile calls.
void removeStalePartialsOnce(const std::string& folder);

}  // namespace tarvo
