/*
 * Maps the camera's wire records to structs and back. The picture and overlay heads are described
 * by layout tables that serve both decode and encode, so an offset is changed in one place; the
 * parameter status is handled by hand because each name depends on a presence marker.
 */
#include "livepage/CameraRecords.h"

#include "link/DeviceText.h"
#include "link/WireFields.h"

namespace tarvo {

namespace {

using namespace wire;

constexpr auto kImageInfo =
    layout<ImageInfo>(ImageInfo::SIZE, i32(0, &ImageInfo::total), i32(4, &ImageInfo::unused1),
                      i32(8, &ImageInfo::unused2), i32(12, &ImageInfo::w), i32(16, &ImageInfo::h),
                      i32(20, &ImageInfo::line1Y), i32(24, &ImageInfo::line2Y));

constexpr auto kTrack = layout<TrackRecord>(TrackRecord::SIZE, i32(4, &TrackRecord::direction),
                                            i32(8, &TrackRecord::state1Counter), i32(12, &TrackRecord::state2Counter),
                                            i16(32, &TrackRecord::boxWidth), i16(34, &TrackRecord::boxHeight),
                                            f32(36, &TrackRecord::centreX), f32(40, &TrackRecord::centreY));

// A track record lying beyond the bytes received decodes as zeros, like any field.
constexpr auto kOverlay =
    layout<OverlayHeader>(OverlayHeader::SIZE, i32(0, &OverlayHeader::n), i32(12, &OverlayHeader::total),
                          i32(16, &OverlayHeader::line1Y), i32(20, &OverlayHeader::line2Y),
                          each(OverlayHeader::HEAD_SIZE, TrackRecord::SIZE, &OverlayHeader::tracks, kTrack));

}  // namespace

ImageInfo ImageInfo::decode(ByteView b) { return kImageInfo.decode(b); }
Bytes ImageInfo::encode() const { return kImageInfo.encode(*this); }

// Track i starts at 24 + 44 * i: track 2 at byte 112, the last, 19, at 860, ending at 904.
OverlayHeader OverlayHeader::decode(ByteView b) { return kOverlay.decode(b); }
Bytes OverlayHeader::encode() const { return kOverlay.encode(*this); }

CameraParamStatus CameraParamStatus::decode(ByteView b) {
  CameraParamStatus s;
  for (size_t ch = 0; ch < 2; ++ch) {
    // Channel 2's record starts at byte 64, with its marker there and its name at 116 to 127. Any
    // marker but PRESENT leaves the name unset.
    size_t o = ch * RECORD_SIZE;
    if (b.i32(o) == PRESENT) s.names[ch] = deviceToUtf8(b.text(o + NAME_OFFSET, NAME_WIDTH));
  }
  return s;
}

Bytes CameraParamStatus::encode() const {
  Bytes out(SIZE, 0);
  for (size_t ch = 0; ch < 2; ++ch) {
    size_t o = ch * RECORD_SIZE;
    // The skipped record stays zero, which decode reads as no name.
    if (!names[ch]) continue;
    put(out, o, PRESENT);
    putText(out, o + NAME_OFFSET, NAME_WIDTH - 1, *names[ch]);
  }
  return out;
}

}  // namespace tarvo
