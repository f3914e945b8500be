#include "livepage/video/PartialRecording.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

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
Recovered recoverRecording(int dfd, const char* name, const std::string& target, int fd) {
  if (!startsWith(target, "Video-") || target.size() < 10 || !endsWithAvi(target)) return Recovered::NotOne;
  unsigned char head[52];
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return Recovered::NotOne;
  const uint32_t frames = head[48] | head[49] << 8 | head[50] << 16 | uint32_t{head[51]} << 24;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0 || frames == 0)
    return Recovered::NotOne;
  if (renameNoReplace(dfd, name, target)) return Recovered::Named;
  const std::string stem = target.substr(0, target.size() - 4);
  for (int i = 2; i <= MAX_SUFFIX && errno == EEXIST; ++i)
    if (renameNoReplace(dfd, name, stem + "-" + std::to_string(i) + ".avi")) return Recovered::Named;
  return Recovered::Kept;  // left under its partial name for the next time
}

}  // namespace

void registerRecordingRecovery() { addPartialRecovery({recoverRecording, olderRecordingName}); }

}  // namespace tarvo
