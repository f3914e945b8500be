#include "link/DeviceText.h"

#include <cstdint>

#include "platform/CodePages.h"

namespace tarvo {

namespace {

using platform::CodePage;

bool isAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string deviceToUtf8(const std::string& gbk) {
  if (isAscii(gbk)) return gbk;
  return platform::fromCodePage(CodePage::Gbk, gbk,
                                [](std::string& out, std::string_view rest) {
                                  unsigned char c = static_cast<unsigned char>(rest[0]);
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
  std::optional<std::string> out = platform::fromCodePage(CodePage::Gbk, gbk, [](std::string& o, std::string_view) {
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
  std::optional<std::string> out = platform::toCodePage(CodePage::Gbk, utf8, [&](std::string&, std::string_view rest) {
    // The whole UTF-8 character, not just its lead byte.
    size_t n = 1;
    while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
    if (fits && unfit) *unfit = std::string(rest.substr(0, n));
    fits = false;
    return n;
  });
  if (!fits) return std::nullopt;
  return out;  // nullopt too without a converter: nothing is sent that the device would misread
}

}  // namespace tarvo
