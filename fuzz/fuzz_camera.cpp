// Camera heads and status: ImageInfo (head of 11), OverlayHeader with its tracks (head of 51)
// and the camera-parameter status of 28, decoded from any bytes and round-tripped.
#include <cstdint>
#include <cstring>

#include "livepage/CameraRecords.h"

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ByteView b(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      ImageInfo info = ImageInfo::decode(b);
      Bytes e = info.encode();
      if (e.size() != ImageInfo::SIZE) __builtin_trap();
      // Every byte of the head is a field: whole heads come back byte for byte.
      if (b.size >= ImageInfo::SIZE && std::memcmp(e.data(), b.data, ImageInfo::SIZE) != 0) __builtin_trap();
      if (!(ImageInfo::decode(ByteView(e)) == info)) __builtin_trap();
      break;
    }
    case 1: {
      OverlayHeader h = OverlayHeader::decode(b);
      Bytes e = h.encode();
      if (e.size() != OverlayHeader::SIZE) __builtin_trap();
      if (OverlayHeader::decode(ByteView(e)).encode() != e) __builtin_trap();
      // The head's four numbers (at 0, 12, 16 and 20) are written as read.
      if (b.size >= OverlayHeader::HEAD_SIZE &&
          (std::memcmp(e.data(), b.data, 4) != 0 || std::memcmp(e.data() + 12, b.data + 12, 12) != 0))
        __builtin_trap();
      break;
    }
    default: {
      CameraParamStatus s = CameraParamStatus::decode(b);
      for (auto& name : s.names)
        if (name && name->size() > 3 * CameraParamStatus::NAME_WIDTH) __builtin_trap();  // UTF-8 of 11 GBK bytes
      Bytes e = s.encode();
      if (e.size() != CameraParamStatus::SIZE) __builtin_trap();
      CameraParamStatus::decode(ByteView(e));
      break;
    }
  }
  return 0;
}
