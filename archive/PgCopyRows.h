#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace tarvo {

// Rows in COPY's binary form: a header, per row its field count and each field's length and
// bytes in network order, a trailer.
class CopyRows {
 public:
  CopyRows() {
    buf_.reserve((1 << 20) + 256);
    buf_.append("PGCOPY\n\377\r\n\0", 11);
    put(uint32_t{0}, 4).put(uint32_t{0}, 4);  // no flags, no header extension
  }
  const char* data() const { return buf_.data(); }
  size_t size() const { return buf_.size(); }
  void clear() { buf_.clear(); }
  void row(int fields) { put(static_cast<uint16_t>(fields), 2); }
  CopyRows& int2(int v) { return put(2, 4).put(static_cast<uint16_t>(v), 2); }
  CopyRows& int4(int32_t v) { return put(4, 4).put(static_cast<uint32_t>(v), 4); }
  CopyRows& int8(int64_t v) { return put(8, 4).put(static_cast<uint64_t>(v), 8); }
  CopyRows& float8(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return put(8, 4).put(bits, 8);
  }
  void end() { put(uint16_t{0xffff}, 2); }

 private:
  CopyRows& put(uint64_t v, int bytes) {
    char b[8];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
    buf_.append(b, static_cast<size_t>(bytes));
    return *this;
  }
  std::string buf_;
};

}  // namespace tarvo
