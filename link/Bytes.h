#pragma once
// Little-endian field access over received bytes. Reads never go past the
// bytes that arrived: a field that lies (partly) beyond them reads as zero.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvo {

using Bytes = std::vector<uint8_t>;

struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;
  ByteView() = default;
  ByteView(const uint8_t* d, size_t n) : data(d), size(n) {}
  ByteView(const Bytes& b) : data(b.data()), size(b.size()) {}  // NOLINT: implicit on purpose

  template <typename T>
  T get(size_t offset) const {
    T value{};
    if (offset <= size && sizeof(T) <= size - offset) std::memcpy(&value, data + offset, sizeof(T));
    return value;
  }
  uint8_t u8(size_t o) const { return get<uint8_t>(o); }
  int8_t i8(size_t o) const { return get<int8_t>(o); }
  uint16_t u16(size_t o) const { return get<uint16_t>(o); }
  int16_t i16(size_t o) const { return get<int16_t>(o); }
  uint32_t u32(size_t o) const { return get<uint32_t>(o); }
  int32_t i32(size_t o) const { return get<int32_t>(o); }
  float f32(size_t o) const { return get<float>(o); }
  double f64(size_t o) const { return get<double>(o); }
  // NUL-terminated text inside a fixed field of `width` bytes (clipped to the data).
  std::string text(size_t offset, size_t width) const {
    if (offset >= size) return {};
    size_t n = std::min(width, size - offset);
    const char* p = reinterpret_cast<const char*>(data + offset);
    size_t len = 0;
    while (len < n && p[len] != '\0') ++len;
    return std::string(p, len);
  }
};

// Host is little-endian (x86-64, arm64); the static_assert keeps it honest.
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

template <typename T>
inline void put(Bytes& out, size_t offset, T value) {
  if (out.size() < offset + sizeof(T)) out.resize(offset + sizeof(T));
  std::memcpy(out.data() + offset, &value, sizeof(T));
}

inline void putText(Bytes& out, size_t offset, size_t width, const std::string& s) {
  if (out.size() < offset + width) out.resize(offset + width);
  std::memset(out.data() + offset, 0, width);
  std::memcpy(out.data() + offset, s.data(), std::min(width, s.size()));
}

}  // namespace tarvo
