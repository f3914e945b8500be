#pragma once
// Wire records of the camera transfers: the head of a channel picture (ImageInfo),
// the head of an overlay frame (OverlayHeader with its TrackRecords) and the
// camera-parameter status of reply 28. Decoding never reads past the bytes given.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "link/Bytes.h"

namespace tarvo {

// Head block (block 0) of a code-11 transfer.
struct ImageInfo {
  static constexpr size_t SIZE = 28;
  int32_t total = 0;  // picture bytes that follow in the data blocks
  int32_t unused1 = 0;
  int32_t unused2 = 0;
  int32_t w = 0;       // width of the auxiliary images and overlay frames
  int32_t h = 0;       // their height
  int32_t line1Y = 0;  // count line 1, 352 x 288 view coordinates
  int32_t line2Y = 0;  // count line 2
  static ImageInfo decode(ByteView b);
  Bytes encode() const;
  bool operator==(const ImageInfo&) const = default;
};

struct TrackRecord {
  static constexpr size_t SIZE = 44;
  int32_t direction = 0;      // 1 or 2; other values draw no arrow
  int32_t state1Counter = 0;  // state-1 arrow while below 10
  int32_t state2Counter = 0;  // state-2 arrow while below 10
  int16_t boxWidth = 0;
  int16_t boxHeight = 0;
  float centreX = 0;  // frame coordinates
  float centreY = 0;
};

// Head block of a code-51 transfer.
struct OverlayHeader {
  static constexpr size_t HEAD_SIZE = 24;
  static constexpr int MAX_TRACKS = 20;
  static constexpr size_t SIZE = HEAD_SIZE + MAX_TRACKS * TrackRecord::SIZE;  // 904
  int32_t n = 0;       // valid track records (signed as it comes)
  int32_t total = 0;   // frame bytes that follow
  int32_t line1Y = 0;  // frame coordinates
  int32_t line2Y = 0;
  std::array<TrackRecord, MAX_TRACKS> tracks{};
  static OverlayHeader decode(ByteView b);
  Bytes encode() const;
};

// Reply 28: two 64-byte records, channel 1 first.
struct CameraParamStatus {
  static constexpr size_t SIZE = 128;
  static constexpr size_t RECORD_SIZE = 64;
  static constexpr int32_t PRESENT = 160;
  static constexpr size_t NAME_OFFSET = 52;
  static constexpr size_t NAME_WIDTH = 12;  // NUL-terminated, at most 11 characters
  // Per channel: the name of the device's parameter set, or none.
  std::array<std::optional<std::string>, 2> names;
  // Names are decoded from the device's GBK into UTF-8.
  static CameraParamStatus decode(ByteView b);
  Bytes encode() const;  // names written as given
};

}  // namespace tarvo
