#include "files/PartialFiles.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tarvo {

namespace {

constexpr const char* PREFIX = ".tarvo-part-";
constexpr size_t PREFIX_LEN = 12;
// Enough of the target's name to tell what a partial was; the whole name stays under NAME_MAX.
constexpr size_t NAME_KEPT = 120;

bool startsWith(const std::string& s, const char* p, size_t n) { return s.size() >= n && s.compare(0, n, p) == 0; }

std::mutex g_recoveriesLock;
std::vector<PartialRecovery>& recoveries() {
  static std::vector<PartialRecovery> all;
  return all;
}

std::vector<PartialRecovery> registeredRecoveries() {
  std::lock_guard<std::mutex> lock(g_recoveriesLock);
  return recoveries();
}

// The name a partial of this version was made for: what follows ".tarvo-part-XXXXXX-".
std::string targetOf(const std::string& name) {
  const size_t dash = PREFIX_LEN + 6;
  if (!startsWith(name, PREFIX, PREFIX_LEN) || name.size() <= dash || name[dash] != '-') return {};
  return name.substr(dash + 1);
}

Recovered recover(platform::Folder& folder, const char* name, platform::File f) {
  const std::string target = targetOf(name);
  if (target.empty()) return Recovered::NotOne;  // an earlier version's partial is only removed
  for (const PartialRecovery& r : registeredRecoveries()) {
    const Recovered what = r.recover(folder, name, target, f);
    if (what != Recovered::NotOne) return what;
  }
  return Recovered::NotOne;
}

}  // namespace

void addPartialRecovery(PartialRecovery r) {
  std::lock_guard<std::mutex> lock(g_recoveriesLock);
  for (const PartialRecovery& known : recoveries())
    if (known.recover == r.recover) return;
  recoveries().push_back(r);
}

std::string partialTemplate(const std::string& folder, const std::string& targetName) {
  return folder + (folder == "/" ? "" : "/") + PREFIX + "XXXXXX-" + targetName.substr(0, NAME_KEPT);
}

bool isPartialName(const std::string& name) {
  if (startsWith(name, PREFIX, PREFIX_LEN)) return name.size() >= PREFIX_LEN + 6;
  for (const PartialRecovery& r : registeredRecoveries())
    if (r.olderName && r.olderName(name)) return true;
  return false;
}

int removeStalePartials(const std::string& folder) {
  int64_t start = 0;
  if (!platform::processStartNs(start)) return 0;  // without it a partial being made could look old
  platform::Folder d(folder);
  if (!d.opened()) return 0;
  int removed = 0;
  std::string name;
  while (d.next(name)) {
    if (!isPartialName(name)) continue;
    // A writer holds the mark from creation to rename; a free mark on an old file means its
    // writer is gone. The mark is kept while the name is removed.
    const platform::File f = d.openAbandoned(name, start);
    if (f == platform::NO_FILE) continue;
    const Recovered r = recover(d, name.c_str(), f);
    if (r == Recovered::Named || (r == Recovered::NotOne && d.remove(name) == 0)) ++removed;
    platform::closeFile(f);
  }
  return removed;
}

void removeStalePartialsOnce(const std::string& folder) {
  static std::mutex mutex;
  static long owner = 0;
  static std::set<std::string> done;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (owner != platform::processId()) {
      owner = platform::processId();
      done.clear();
    }
    if (!done.insert(folder).second) return;
  }
  removeStalePartials(folder);
}

}  // namespace tarvo
