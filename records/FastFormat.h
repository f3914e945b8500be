#pragma once
// printf-exact "%0Nd" and "%f" into a caller's buffer, without the cost of a
// format parse per field: the record writers format hundreds of thousands of lines.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tarvo::fastfmt {

// Room "%f" may need for any double; callers keep this much free per field.
constexpr size_t MAX_FIXED = 330;

// As "%0*d" (width 0: "%d"): a minus sign counts toward the width, zeros go after it.
inline char* putInt(char* p, int64_t v, int width = 0) {
  char digits[24];
  int n = 0;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) *p++ = '-';
  for (int pad = width - n - (v < 0); pad > 0; --pad) *p++ = '0';
  while (n) *p++ = digits[--n];
  return p;
}

// Exactly what "%f" prints (six decimals, the binary value rounded half to even, as
// glibc does in the default rounding mode). Values beyond 1e15 go through snprintf.
inline char* putFixed6(char* p, double v) {
  if (!std::isfinite(v)) {
    // Spelt out as glibc prints them: Windows' C library leaves the sign off a NaN.
    const char* word = std::isnan(v) ? (std::signbit(v) ? "-nan" : "nan") : (v < 0 ? "-inf" : "inf");
    while (*word) *p++ = *word++;
    return p;
  }
  if (std::fabs(v) >= 1e15) {
    int n = std::snprintf(p, MAX_FIXED, "%f", v);
    return p + (n > 0 ? (n < static_cast<int>(MAX_FIXED) ? n : static_cast<int>(MAX_FIXED) - 1) : 0);
  }
  uint64_t bits = std::bit_cast<uint64_t>(v);
  bool negative = bits >> 63;
  int exp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mant = bits & ((uint64_t{1} << 52) - 1);
  int e;
  if (exp == 0) {
    e = -1074;
  } else {
    mant |= uint64_t{1} << 52;
    e = exp - 1075;
  }
  // v = mant * 2^e; the printed value is round(mant * 10^6 * 2^e).
  unsigned __int128 n = static_cast<unsigned __int128>(mant) * 1000000u;
  unsigned __int128 q;
  if (e >= 0) {
    q = n << e;  // |v| < 1e15 keeps this below 2^70
  } else if (-e >= 100) {
    q = 0;  // n < 2^73: far below half a unit
  } else {
    int s = -e;
    q = n >> s;
    unsigned __int128 rem = n - (q << s);
    unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
    if (rem > half || (rem == half && (q & 1))) ++q;
  }
  // Below 2^64 (any |v| under 1.8e13) a 64-bit division does, and is much cheaper.
  uint64_t whole;
  uint32_t frac;
  if (q >> 64 == 0) {
    uint64_t q64 = static_cast<uint64_t>(q);
    whole = q64 / 1000000u;
    frac = static_cast<uint32_t>(q64 % 1000000u);
  } else {
    whole = static_cast<uint64_t>(q / 1000000u);
    frac = static_cast<uint32_t>(q % 1000000u);
  }
  if (negative) *p++ = '-';
  p = putInt(p, static_cast<int64_t>(whole));
  *p++ = '.';
  for (int i = 5; i >= 0; --i) {
    p[i] = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  return p + 6;
}

inline char* putText(char* p, const char* s, size_t n) {
  std::memcpy(p, s, n);
  return p + n;
}

}  // namespace tarvo::fastfmt
