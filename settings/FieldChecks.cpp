#include "settings/FieldChecks.h"

#include <limits>

#include "app/Texts.h"

namespace tarvo {

std::optional<int64_t> parseInteger(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digits = 0;
  int64_t value = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    if (value > (std::numeric_limits<int64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + (text[i++] - '0');
    ++digits;
  }
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (digits == 0 || i != n) return std::nullopt;
  return negative ? -value : value;
}

std::string checkInteger(const std::string& text, int64_t min, int64_t max, int32_t& out) {
  std::optional<int64_t> v = parseInteger(text);
  if (!v) return pickText("Introduzca un número entero.", "请输入一个整数。", "Please enter an integer.");
  if (*v < min || *v > max)
    return format(pickText("Introduzca un número entero entre %lld y %lld.", "请输入一个介于 %lld 和 %lld 之间的整数。",
                           "Please enter an integer between %lld and %lld."),
                  static_cast<long long>(min), static_cast<long long>(max));
  out = static_cast<int32_t>(*v);
  return {};
}

std::string checkLength(const std::string& bytes, size_t max) {
  if (bytes.size() <= max) return {};
  return format(pickText("No introduzca más de %zu caracteres.", "请输入不超过 %zu 个字符。",
                         "Enter no more than %zu characters."),
                max);
}

std::string checkTerminatedLength(const std::string& bytes, size_t width) {
  if (bytes.size() < width) return {};
  return format(pickText("No introduzca más de %zu caracteres (el campo de %zu bytes termina con un cero).",
                         "请输入不超过 %zu 个字符（%zu 字节的字段须以零结尾）。",
                         "Enter no more than %zu characters (the %zu-byte field ends with a zero byte)."),
                width - 1, width);
}

}  // namespace tarvo
