// Writes glibc iconv's GBK and CP1252 tables, both ways, as the fixture the code-page test checks
// the platform's conversion against: built for and run on the build machine (Linux), so the
// Windows build of the test compares Windows' code pages with glibc's answers entry by entry.
//
// Lines: "D page bytes result"   every single byte, and for GBK every pair whose first byte is
//                                not ASCII, decoded to UTF-8;
//        "E page char bytes"     every character that has a form in the page (all others are refused);
//        "M page bytes result"   UTF-8 that is no UTF-8, encoded.
// A result is hex, with "!" where a sequence was refused (the conversion goes on one byte later),
// and "-" when it is empty.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The whole conversion of `in`, refused sequences marked and passed over one byte at a time.
std::string convert(iconv_t cd, const std::string& in, bool* refused = nullptr) {
  std::string result, pending;
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  if (refused) *refused = false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (left > 0) {
    char buf[64];
    char* dst = buf;
    size_t room = sizeof buf;
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    pending.append(buf, static_cast<size_t>(dst - buf));
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      result += hex(pending) + "!";
      pending.clear();
      if (refused) *refused = true;
      ++src;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  result += hex(pending);
  return result.empty() ? "-" : result;
}

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FIXTURE\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  // Not ASCII and not UTF-8: a cut sequence, an overlong form, a surrogate, past U+10FFFF, a stray byte.
  const std::vector<std::string> malformed = {"\x80",
                                              "\xBF",
                                              "\xC0\x80",
                                              "\xC1\xBF",
                                              "\xE0\x80\x80",
                                              "\xED\xA0\x80",
                                              "\xED\xBF\xBF",
                                              "\xF4\x90\x80\x80",
                                              "\xF5\x80\x80\x80",
                                              "\xF8\x88\x80\x80\x80",
                                              "\xFE",
                                              "\xFF",
                                              "\xC3",
                                              "\xE4\xB8",
                                              "\xE4\xB8"
                                              "A",
                                              "\xF0\x9F\x9A",
                                              "a\xC3"
                                              "b",
                                              "\xC3\xA9\x80"};
  for (const char* page : {"GBK", "CP1252"}) {
    iconv_t decode = iconv_open("UTF-8", page), encode = iconv_open(page, "UTF-8");
    if (decode == reinterpret_cast<iconv_t>(-1) || encode == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "no %s converter\n", page);
      return 1;
    }
    const bool pairs = std::string(page) == "GBK";
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      std::fprintf(out, "D %s %s %s\n", page, hex(one).c_str(), convert(decode, one).c_str());
      if (pairs && b >= 0x80)
        for (int t = 0; t < 256; ++t) {
          const std::string two = one + static_cast<char>(t);
          std::fprintf(out, "D %s %s %s\n", page, hex(two).c_str(), convert(decode, two).c_str());
        }
    }
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      bool refused = false;
      const std::string bytes = convert(encode, utf8(c), &refused);
      if (!refused) std::fprintf(out, "E %s %x %s\n", page, static_cast<unsigned>(c), bytes.c_str());
    }
    for (const std::string& m : malformed)
      std::fprintf(out, "M %s %s %s\n", page, hex(m).c_str(), convert(encode, m).c_str());
    iconv_close(decode);
    iconv_close(encode);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
