/*
 * Turns the text of a settings control into the value to store, or into the message that says why
 * it cannot be stored. Numbers are parsed as 64-bit and then held to the caller's range; device
 * texts are compared with the bytes they came from and encoded again only when they differ. Both
 * checks return an empty string on success and write their output only then, so a caller can run
 * them in a row and stop at the first message.
 */
#include "settings/FieldChecks.h"

#include <limits>

#include "app/Texts.h"
#include "link/DeviceText.h"

namespace tarvo {

// The scan must end exactly at the end of the text: " -12 " gives -12, while "", "+", "- 5" and
// "12 3" give nullopt.
std::optional<int64_t> parseInteger(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digits = 0;
  int64_t value = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    // Tested before the multiplication, so value * 10 plus a digit up to 9 cannot overflow, and
    // the negation at the end cannot either.
    if (value > (std::numeric_limits<int64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + (text[i++] - '0');
    ++digits;
  }
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (digits == 0 || i != n) return std::nullopt;
  return negative ? -value : value;
}

// The range must lie within int32_t, because the accepted value is narrowed to it.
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

std::string takeDeviceText(const char* caption, const std::string& shown, const std::string& received, size_t width,
                           TextRoom room, std::string& out) {
  // Comes before the size checks, so an unchanged text that fills all 40 bytes of a field passes
  // even with EndingZero.
  if (shown == deviceToUtf8(received)) {
    out = received;
    return {};
  }
  std::string unfit;
  std::optional<std::string> bytes = utf8ToDevice(shown, &unfit);
  if (!bytes)
    return format(pickText("%s el equipo no puede guardar el carácter «%s»; escriba otro en su lugar.",
                           "%s 设备无法保存字符“%s”，请改用其他字符。",
                           "%s the device cannot store the character \"%s\"; type another in its place."),
                  caption, unfit.c_str());
  // The size is counted after encoding: 17 Chinese characters make 34 bytes and do not fit a
  // 32-byte field.
  if (room == TextRoom::Whole && bytes->size() > width)
    return format(pickText("%s introduzca no más de %zu bytes (un carácter chino ocupa 2).",
                           "%s 请输入不超过 %zu 个字节（一个汉字占 2 个字节）。",
                           "%s enter no more than %zu bytes (a Chinese character takes 2)."),
                  caption, width);
  // With a width of 40, 39 bytes pass and 40 are refused; the message therefore names width - 1.
  if (room == TextRoom::EndingZero && bytes->size() >= width)
    return format(pickText("%s introduzca no más de %zu bytes (el campo de %zu bytes termina con un cero; un carácter "
                           "chino ocupa 2).",
                           "%s 请输入不超过 %zu 个字节（%zu 字节的字段须以零结尾；一个汉字占 2 个字节）。",
                           "%s enter no more than %zu bytes (the %zu-byte field ends with a zero byte; a Chinese "
                           "character takes 2)."),
                  caption, width - 1, width);
  out = std::move(*bytes);
  return {};
}

}  // namespace tarvo
