#include "livepage/video/AviWriter.h"

#include <cerrno>
#include <cstring>

namespace tarvo {

namespace {

// Byte positions of the fixed header: RIFF, hdrl (avih, strl with strh and strf), then the movie list.
constexpr uint32_t AVIH = 32;   // avih data
constexpr uint32_t STRH = 108;  // strh data
constexpr uint32_t STRF = 172;  // strf data (BITMAPINFOHEADER)
constexpr uint32_t STRL_LIST = 88;
constexpr uint32_t MOVI_LIST = 212;
constexpr uint32_t MOVI_SIZE = 216;     // size field of the movie LIST
constexpr uint32_t MOVI_FOURCC = 220;   // index offsets count from here
constexpr uint32_t HEADER_BYTES = 224;  // first frame chunk
constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIF_ISINTERLEAVED = 0x100;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
// A RIFF size is 32 bits; the index of every frame has to fit after the last one.
constexpr uint64_t RIFF_LIMIT = 0xFFFFFFFFull;

void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void fourcc(uint8_t* p, const char* s) { std::memcpy(p, s, 4); }

}  // namespace

bool AviWriter::writeAt(uint64_t offset, const void* a, size_t na, const void* b, size_t nb, const void* c, size_t nc,
                        size_t* done) {
  if (done) *done = 0;
  if (error_) return false;
  const platform::Piece pieces[3] = {{a, na}, {b, nb}, {c, nc}};
  size_t written = 0;
  error_ = platform::writeAt(file_, offset, pieces, c ? 3 : b ? 2 : 1, written);
  if (done) *done = written;
  return error_ == 0;
}

bool AviWriter::writeHeader() {
  uint8_t h[HEADER_BYTES] = {};
  uint32_t frames = static_cast<uint32_t>(index_.size());
  fourcc(h, "RIFF");
  uint64_t riffEnd = end_ + (indexed_ ? 8 + 16ull * frames : 0);
  put32(h + 4, static_cast<uint32_t>(riffEnd - 8));
  fourcc(h + 8, "AVI ");
  fourcc(h + 12, "LIST");
  put32(h + 16, MOVI_LIST - 20);  // hdrl: everything up to the movie list
  fourcc(h + 20, "hdrl");
  fourcc(h + 24, "avih");
  put32(h + 28, 56);
  put32(h + AVIH + 0, static_cast<uint32_t>(1000000 / fps_));
  put32(h + AVIH + 4, largest_ * static_cast<uint32_t>(fps_));
  put32(h + AVIH + 12, AVIF_ISINTERLEAVED | (indexed_ ? AVIF_HASINDEX : 0));
  put32(h + AVIH + 16, frames);
  put32(h + AVIH + 24, 1);  // streams
  put32(h + AVIH + 28, largest_ + 8);
  put32(h + AVIH + 32, static_cast<uint32_t>(width_));
  put32(h + AVIH + 36, static_cast<uint32_t>(height_));
  fourcc(h + STRL_LIST, "LIST");
  put32(h + STRL_LIST + 4, MOVI_LIST - (STRL_LIST + 8));
  fourcc(h + 96, "strl");
  fourcc(h + 100, "strh");
  put32(h + 104, 56);
  fourcc(h + STRH + 0, "vids");
  fourcc(h + STRH + 4, "MJPG");
  put32(h + STRH + 20, 1);  // scale
  put32(h + STRH + 24, static_cast<uint32_t>(fps_));
  put32(h + STRH + 32, frames);
  put32(h + STRH + 36, largest_);
  put32(h + STRH + 40, 0xFFFFFFFFu);  // quality: default
  put16(h + STRH + 52, static_cast<uint16_t>(width_));
  put16(h + STRH + 54, static_cast<uint16_t>(height_));
  fourcc(h + 164, "strf");
  put32(h + 168, 40);
  put32(h + STRF + 0, 40);
  put32(h + STRF + 4, static_cast<uint32_t>(width_));
  put32(h + STRF + 8, static_cast<uint32_t>(height_));
  put16(h + STRF + 12, 1);
  put16(h + STRF + 14, 24);
  fourcc(h + STRF + 16, "MJPG");
  put32(h + STRF + 20, static_cast<uint32_t>(width_ * height_ * 3));
  fourcc(h + MOVI_LIST, "LIST");
  put32(h + MOVI_SIZE, static_cast<uint32_t>(end_ - MOVI_FOURCC));
  fourcc(h + MOVI_FOURCC, "movi");
  size_t done = 0;
  if (!writeAt(0, h, sizeof h, nullptr, 0, nullptr, 0, &done)) {
    // Nothing of it written: the header before still stands, with what it counted.
    if (done > 0) keptFrames_ = 0;
    return false;
  }
  keptFrames_ = static_cast<int>(frames);
  keptSize_ = riffEnd;
  return true;
}

bool AviWriter::start(platform::File f, int width, int height, int fps) {
  file_ = f;
  width_ = width;
  height_ = height;
  fps_ = fps > 0 ? fps : 25;
  error_ = 0;
  indexed_ = false;
  largest_ = 0;
  end_ = HEADER_BYTES;
  keptFrames_ = 0;
  keptSize_ = 0;
  index_.clear();
  return writeHeader();
}

bool AviWriter::addFrame(const uint8_t* jpeg, size_t size) {
  if (error_ || indexed_ || file_ == platform::NO_FILE) return false;
  size_t padded = size + (size & 1);
  uint64_t after = end_ + 8 + padded;
  if (size > UINT32_MAX || after + 8 + 16ull * (index_.size() + 1) > RIFF_LIMIT) {
    error_ = EFBIG;
    return false;
  }
  uint8_t head[8];
  fourcc(head, "00dc");
  put32(head + 4, static_cast<uint32_t>(size));
  static const uint8_t pad = 0;
  if (!writeAt(end_, head, sizeof head, jpeg, size, (size & 1) ? &pad : nullptr, size & 1)) return false;
  index_.push_back({static_cast<uint32_t>(end_ - MOVI_FOURCC), static_cast<uint32_t>(size)});
  end_ = after;
  if (size > largest_) largest_ = static_cast<uint32_t>(size);
  // Only now does the header count the frame: until then a reader sees the file without it.
  return writeHeader();
}

bool AviWriter::finish() {
  if (error_ || file_ == platform::NO_FILE) return false;
  if (indexed_) return true;
  std::vector<uint8_t> idx(8 + 16 * index_.size());
  fourcc(idx.data(), "idx1");
  put32(idx.data() + 4, static_cast<uint32_t>(16 * index_.size()));
  uint8_t* p = idx.data() + 8;
  for (const Entry& e : index_) {
    fourcc(p, "00dc");
    put32(p + 4, AVIIF_KEYFRAME);
    put32(p + 8, e.offset);
    put32(p + 12, e.size);
    p += 16;
  }
  if (!writeAt(end_, idx.data(), idx.size())) return false;
  indexed_ = true;
  if (!writeHeader()) return false;
  end_ += idx.size();
  return true;
}

}  // namespace tarvo
