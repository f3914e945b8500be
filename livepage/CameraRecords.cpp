/*
 * Converts the camera transfers' wire bytes to plain structs and back, each field at its own fixed
 * byte offset. Encoders that make a buffer start it zeroed, so bytes no field covers go out as
 * zero. Overlay heads leave each track to TrackRecord. Sizes and counts are passed on unchecked,
 * so the receiving code has to judge them before use.
 */
#include "livepage/CameraRecords.h"

#include "link/DeviceText.h"

namespace tarvo {

ImageInfo ImageInfo::decode(ByteView b) {
  ImageInfo i;
  i.total = b.i32(0);
  i.unused1 = b.i32(4);
  i.unused2 = b.i32(8);
  i.w = b.i32(12);
  i.h = b.i32(16);
  i.line1Y = b.i32(20);
  i.line2Y = b.i32(24);
  return i;
}

Bytes ImageInfo::encode() const {
  Bytes out(SIZE, 0);
  put(out, 0, total);
  put(out, 4, unused1);
  put(out, 8, unused2);
  put(out, 12, w);
  put(out, 16, h);
  put(out, 20, line1Y);
  put(out, 24, line2Y);
  return out;
}

TrackRecord TrackRecord::decode(ByteView b) {
  TrackRecord t;
  t.direction = b.i32(4);
  t.state1Counter = b.i32(8);
  t.state2Counter = b.i32(12);
  t.boxWidth = b.i16(32);
  t.boxHeight = b.i16(34);
  t.centreX = b.f32(36);
  t.centreY = b.f32(40);
  return t;
}

// Writes only the fields decode reads; the record's other bytes, such as o + 16 to o + 31, keep
// what out already held.
void TrackRecord::encodeInto(Bytes& out, size_t o) const {
  put(out, o + 4, direction);
  put(out, o + 8, state1Counter);
  put(out, o + 12, state2Counter);
  put(out, o + 32, boxWidth);
  put(out, o + 34, boxHeight);
  put(out, o + 36, centreX);
  put(out, o + 40, centreY);
}

OverlayHeader OverlayHeader::decode(ByteView b) {
  OverlayHeader h;
  h.n = b.i32(0);
  h.total = b.i32(12);
  h.line1Y = b.i32(16);
  h.line2Y = b.i32(20);
  // All slots are decoded whatever n says; the last starts at 24 + 19 * 44 = 860 and ends at 904.
  for (int i = 0; i < MAX_TRACKS; ++i) {
    size_t o = HEAD_SIZE + static_cast<size_t>(i) * TrackRecord::SIZE;
    // A record lying beyond the bytes received decodes as zeros, like any field.
    ByteView rec = o < b.size ? ByteView(b.data + o, std::min(TrackRecord::SIZE, b.size - o)) : ByteView();
    h.tracks[static_cast<size_t>(i)] = TrackRecord::decode(rec);
  }
  return h;
}

Bytes OverlayHeader::encode() const {
  Bytes out(SIZE, 0);
  put(out, 0, n);
  put(out, 12, total);
  put(out, 16, line1Y);
  put(out, 20, line2Y);
  for (int i = 0; i < MAX_TRACKS; ++i)
    tracks[static_cast<size_t>(i)].encodeInto(out, HEAD_SIZE + static_cast<size_t>(i) * TrackRecord::SIZE);
  return out;
}

CameraParamStatus CameraParamStatus::decode(ByteView b) {
  CameraParamStatus s;
  for (size_t ch = 0; ch < 2; ++ch) {
    size_t o = ch * RECORD_SIZE;
    // Without the marker the name stays unset, which differs from a present but empty name.
    if (b.i32(o) == PRESENT) s.names[ch] = deviceToUtf8(b.text(o + NAME_OFFSET, NAME_WIDTH));
  }
  return s;
}

Bytes CameraParamStatus::encode() const {
  Bytes out(SIZE, 0);
  for (size_t ch = 0; ch < 2; ++ch) {
    size_t o = ch * RECORD_SIZE;
    if (!names[ch]) continue;
    put(out, o, PRESENT);
    // One byte short of the field, so the record's byte 63 stays zero and ends the name.
    putText(out, o + NAME_OFFSET, NAME_WIDTH - 1, *names[ch]);
  }
  return out;
}

}  // namespace tarvo
