/*
 * Converts between UTF-8 and the two code pages through iconv. Both directions run the same loop
 * with the names swapped, and the caller's callback decides what stands for each sequence iconv
 * refuses.
 */
#include "platform/CodePages.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace tarvo::platform {

namespace {

const char* nameOf(CodePage page) { return page == CodePage::Gbk ? "GBK" : "CP1252"; }

// One iconv pass; at each sequence it refuses `bad` decides, and the pass goes on after what it skips.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in, const Unconvertible& bad) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[256];
  bool gaveUp = false;
  // Empty input skips the loop and gives an empty string, not nullopt.
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t rc = ::iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (rc == static_cast<size_t>(-1)) {
      // Only buf is full: iconv has moved src and left on, so 300 ASCII bytes take a pass of 256
      // and one of 44.
      if (errno == E2BIG) continue;
      // EILSEQ, or EINVAL: a sequence cut short at the end.
      const size_t skip = bad(out, std::string_view(src, left));
      // Leaves by break, not return, so the descriptor is still closed below.
      if (skip == 0) {
        gaveUp = true;
        break;
      }
      // Clamped, as the callback may skip more than is left; src moves first because both lines
      // need the old left.
      src += std::min(skip, left);
      left -= std::min(skip, left);
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  ::iconv_close(cd);
  if (gaveUp) return std::nullopt;
  return out;
}

}  // namespace

bool hasCodePage(CodePage page) {
  iconv_t cd = ::iconv_open(nameOf(page), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(cd);
  return true;
}

std::optional<std::string> fromCodePage(CodePage page, std::string_view bytes, const Unconvertible& bad) {
  return convert("UTF-8", nameOf(page), bytes, bad);
}

std::optional<std::string> toCodePage(CodePage page, std::string_view utf8, const Unconvertible& bad) {
  return convert(nameOf(page), "UTF-8", utf8, bad);
}

}  // namespace tarvo::platform
