#pragma once
// The texts the live page shows for device replies, in the current language.
#include <ctime>
#include <optional>
#include <string>

#include "link/DeviceRecords.h"
#include "link/LinkProblem.h"
#include "link/TransferState.h"

namespace tarvo {

std::string firmwareText(const std::string& version);   // the device's bytes (GBK)
std::string clockText(const DeviceClock& c);            // "2026-3-7  9:5:0"
std::optional<std::string> weekdayText(int dayOfWeek);  // 1 = Sunday; nullopt leaves the text as it was
std::string doorTitle(int door, bool open);             // door 0..3
struct GpsTexts {
  std::string longitude, latitude, speed;
};
GpsTexts gpsTexts(const GpsFix& g);

// The connection status texts.
std::string connectingText();
std::string connectedText();
std::string disconnectedText();
// Why the attempts fail and since when (the first failed attempt after the device last answered).
std::string linkProblemText(LinkProblem p, const std::tm& since);
// The short form shown under the status: "connection refused, since 05:22:28".
std::string linkReasonLine(LinkProblem p, const std::tm& since);

// Set Time, as the page and the depot window tell it: sent and waiting for the device's next clock,
// the device now showing the PC's time (`deviceTime` as the clock shows it), or still another.
// A device within this many seconds of the PC counts as set.
constexpr int64_t TIME_SET_WITHIN_S = 5;
std::string timeSettingText();
std::string timeSetText(const std::string& deviceTime);
std::string timeNotTakenText(const std::string& deviceTime);
// The depot window's line: `set` of `sent` devices show the PC's time; `done` once each has answered.
std::string timeSetOnDevicesText(int set, int sent, bool done);

// An update button pressed while an upload of the device runs: which kind, and how far it got.
std::string uploadKindName(UploadKind kind);
std::string uploadRunningText(UploadKind kind, int percent);

}  // namespace tarvo
