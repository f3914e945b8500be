#include "livepage/video/PartialRecording.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "files/PartialFiles.h"

namespace tarvo {

namespace {

// How far a recovered recording looks for a free name before it waits for the next time.
constexpr int MAX_SUFFIX = 999;

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool endsWithAvi(const std::string& s) { return s.size() >= 4 && s.compare(s.size() - 4, 4, ".avi") == 0; }

// The recorder's partial name before partials were made by AtomicFile.
bool olderRecordingName(const std::string& name) {
  return startsWith(name, ".partial-Video-") && name.size() > 19 && endsWithAvi(name);
}

// The header is rewritten after each frame, so its frame count tells whether a frame is whole.
// One with frames gets its recording's name, or the first free one of "Video-…-2.avi", "-3" and
// so on when an older file has it.
Recovered recoverRecording(platform::Folder& folder, const char* name, const std::string& target, platform::File f) {
  if (!startsWith(target, "Video-") || target.size() < 10 || !endsWithAvi(target)) return Recovered::NotOne;
  unsigned char head[52];
  size_t got = 0;
  if (platform::readAt(f, 0, head, sizeof head, got) != 0 || got != sizeof head) return Recovered::NotOne;
  const uint32_t frames = head[48] | head[49] << 8 | head[50] << 16 | uint32_t{head[51]} << 24;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0 || frames == 0)
    return Recovered::NotOne;
  int err = folder.renameNoReplace(name, target);
  if (err == 0) return Recovered::Named;
  const std::string stem = target.substr(0, target.size() - 4);
  for (int i = 2; i <= MAX_SUFFIX && err == EEXIST; ++i)
    if ((err = folder.renameNoReplace(name, stem + "-" + std::to_string(i) + ".avi")) == 0) return Recovered::Named;
  return Recovered::Kept;  // left under its partial name for the next time
}

}  // namespace

void registerRecordingRecovery() { addPartialRecovery({recoverRecording, olderRecordingName}); }

}  // namespace tarvo
