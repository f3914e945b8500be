#include "platform/CodePages.h"
#include "platform/Utf16.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace tarvo::platform {

namespace {

// Where Windows' code pages and glibc's iconv part ways, glibc's answer: the files written and the
// texts shown stay byte for byte what the Linux client makes of them. 0: glibc has no counterpart.
struct DecodeFix {
  uint16_t bytes;  // one byte, or lead << 8 | trail
  char32_t glibc;
};
struct EncodeFix {
  char32_t character;
  uint16_t glibc;  // one byte, or lead << 8 | trail
};

// 1252: the five bytes Windows passes through as C1 controls are no characters to glibc.
constexpr DecodeFix DECODE_1252[] = {{0x81, 0}, {0x8D, 0}, {0x8F, 0}, {0x90, 0}, {0x9D, 0}};
constexpr EncodeFix ENCODE_1252[] = {{0x81, 0}, {0x8D, 0}, {0x8F, 0}, {0x90, 0}, {0x9D, 0}};
// 936 differs from glibc's GBK by ranges, which a table would spell out by the thousand: it gives
// the user-defined pairs (AAA1-AFFE, F8A1-FEFE, A140-A7A0) characters of the private use area,
// and glibc's GBK has none of them, either way.
bool privateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }
// glibc passes the tag characters over without a word: they leave no byte in either page.
bool tag(char32_t c) { return c >= 0xE0000 && c <= 0xE007F; }

UINT windowsPage(CodePage page) { return page == CodePage::Gbk ? 936 : 1252; }

const DecodeFix* decodeFix(CodePage page, uint32_t bytes) {
  if (page == CodePage::Windows1252)
    for (const DecodeFix& f : DECODE_1252)
      if (f.bytes == bytes) return &f;
  return nullptr;
}

const EncodeFix* encodeFix(CodePage page, char32_t c) {
  if (page == CodePage::Windows1252)
    for (const EncodeFix& f : ENCODE_1252)
      if (f.character == c) return &f;
  return nullptr;
}

void putBytes(std::string& out, uint16_t bytes) {
  if (bytes > 0xFF) out += static_cast<char>(bytes >> 8);
  out += static_cast<char>(bytes & 0xFF);
}

// The character that starts `in` and its length in bytes; 0 bytes when it is no UTF-8 (an
// overlong form, a surrogate, past U+10FFFF, cut short), as glibc refuses them.
size_t readUtf8(std::string_view in, char32_t& c) {
  const unsigned char lead = static_cast<unsigned char>(in[0]);
  const size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || n > in.size()) return 0;
  c = n == 1 ? lead : lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char t = static_cast<unsigned char>(in[k]);
    if ((t & 0xC0) != 0x80) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  return n;
}

// One code-page character at the start of `in`: its length (0: none there) and what it is.
size_t decodeOne(CodePage page, std::string_view in, char32_t& c) {
  const unsigned char b = static_cast<unsigned char>(in[0]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  // GBK's lead bytes; 0x80 (the euro sign to both) and 0xFF stand alone.
  const size_t n = page == CodePage::Gbk && b >= 0x81 && b <= 0xFE ? 2 : 1;
  if (n > in.size()) return 0;  // a lead byte cut short
  const uint32_t key = n == 2 ? (uint32_t{b} << 8 | static_cast<unsigned char>(in[1])) : b;
  if (const DecodeFix* f = decodeFix(page, key)) {
    c = f->glibc;
    return f->glibc ? n : 0;
  }
  wchar_t w[2];
  const int got = MultiByteToWideChar(windowsPage(page), MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(n), w, 2);
  if (got != 1 || (page == CodePage::Gbk && privateUse(w[0]))) return 0;
  c = static_cast<char32_t>(w[0]);
  return n;
}

// The code-page bytes of `c`; false when it has none.
bool encodeOne(CodePage page, char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return true;
  }
  if (tag(c)) return true;
  if (page == CodePage::Gbk && privateUse(c)) return false;
  if (const EncodeFix* f = encodeFix(page, c)) {
    if (!f->glibc) return false;
    putBytes(out, f->glibc);
    return true;
  }
  wchar_t w[2];
  int units = 1;
  if (c >= 0x10000) {
    w[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    w[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    units = 2;
  } else {
    w[0] = static_cast<wchar_t>(c);
  }
  char bytes[8];
  BOOL usedDefault = FALSE;
  // No best fit: a character without a form is refused, never swapped for a look-alike.
  const int n = WideCharToMultiByte(windowsPage(page), WC_NO_BEST_FIT_CHARS, w, units, bytes, sizeof bytes, nullptr,
                                    &usedDefault);
  if (n <= 0 || usedDefault) return false;
  out.append(bytes, static_cast<size_t>(n));
  return true;
}

}  // namespace

bool hasCodePage(CodePage page) { return IsValidCodePage(windowsPage(page)) != 0; }

std::optional<std::string> fromCodePage(CodePage page, std::string_view bytes, const Unconvertible& bad) {
  if (!hasCodePage(page)) return std::nullopt;
  std::string out;
  while (!bytes.empty()) {
    char32_t c = 0;
    size_t n = decodeOne(page, bytes, c);
    if (n > 0) {
      appendUtf8(out, c);
    } else if ((n = bad(out, bytes)) == 0) {
      return std::nullopt;
    }
    bytes.remove_prefix(std::min(n, bytes.size()));
  }
  return out;
}

std::optional<std::string> toCodePage(CodePage page, std::string_view utf8, const Unconvertible& bad) {
  if (!hasCodePage(page)) return std::nullopt;
  std::string out;
  while (!utf8.empty()) {
    char32_t c = 0;
    size_t n = readUtf8(utf8, c);
    if (n == 0 || !encodeOne(page, c, out)) {
      if ((n = bad(out, utf8)) == 0) return std::nullopt;
    }
    utf8.remove_prefix(std::min(n, utf8.size()));
  }
  return out;
}

}  // namespace tarvo::platform
