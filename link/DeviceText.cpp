#include "link/DeviceText.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace tarvo {

namespace {

bool isAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// One iconv pass; on an invalid sequence `bad` gets the input byte and the pass goes on after it.
// nullopt when the C library has no such converter.
template <typename Bad>
std::optional<std::string> convert(const char* to, const char* from, const std::string& in, Bad bad) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[256];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t rc = ::iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (cut sequence at the end): skip one input byte.
      size_t skip = bad(out, src, left);
      src += skip;
      left -= skip;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace

std::string deviceToUtf8(const std::string& gbk) {
  if (isAscii(gbk)) return gbk;
  return convert("UTF-8", "GBK", gbk,
                 [](std::string& out, const char* src, size_t) {
                   unsigned char c = static_cast<unsigned char>(*src);
                   out += static_cast<char>(0xC0 | (c >> 6));
                   out += static_cast<char>(0x80 | (c & 0x3F));
                   return size_t{1};
                 })
      .value_or(gbk);
}

namespace {

bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8 either.
    static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string deviceBytesShown(const std::string& gbk) {
  if (isAscii(gbk)) return gbk;
  std::optional<std::string> out = convert("UTF-8", "GBK", gbk, [](std::string& o, const char*, size_t) {
    o += "\xEF\xBF\xBD";
    return size_t{1};
  });
  if (out) return *out;
  std::string masked;  // no GBK converter at all: the ASCII part, the rest replaced, still no raw byte
  for (unsigned char c : gbk) masked += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string("\xEF\xBF\xBD");
  return masked;
}

std::string deviceTextForReading(const std::string& text) {
  if (validUtf8(text)) return text;
  return deviceBytesShown(text);
}

std::optional<std::string> utf8ToDevice(const std::string& utf8, std::string* unfit) {
  if (isAscii(utf8)) return utf8;
  bool fits = true;
  std::optional<std::string> out = convert("GBK", "UTF-8", utf8, [&](std::string&, const char* src, size_t left) {
    // The whole UTF-8 character, not just its lead byte.
    size_t n = 1;
    while (n < left && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) ++n;
    if (fits && unfit) *unfit = std::string(src, n);
    fits = false;
    return n;
  });
  if (!fits) return std::nullopt;
  return out;  // nullopt too without a converter: nothing is sent that the device would misread
}

}  // namespace tarvo
