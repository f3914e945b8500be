/*
 * Keeps one process-wide language number in an atomic, and picks texts and the digit separator by
 * it.
 */
#include "app/Texts.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace tarvo {

namespace {
std::atomic<int> g_languageId{1};
}

void setLanguageId(int id) { g_languageId = id; }
int languageId() { return g_languageId.load(std::memory_order_relaxed); }

const char* pickText(const char* spanish, const char* chinese, const char* english) {
  switch (languageId()) {
    case 0:
      return spanish;
    case 2:
      return english;
    default:
      return chinese;
  }
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Measuring uses up an argument list, so it gets the copy and ap is still unread for the second
  // vsnprintf.
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
  va_end(ap);
  return out;
}

std::string groupedNumber(long long n) {
  const char* sep = languageId() == 0 ? "." : ",";
  // Adding 1 before negating keeps the smallest long long from overflowing.
  std::string digits = std::to_string(n < 0 ? -(n + 1) + 1ULL : static_cast<unsigned long long>(n));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // 1234567 has 7 digits: separators go in at i = 1 and i = 4, with 6 and 3 digits left.
    if (i && (digits.size() - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

}  // namespace tarvo
