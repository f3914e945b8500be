#pragma once
// UTF-8 (how every path and text is held here) to UTF-16 (what Windows' wide calls take) and back.
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::platform {

// nullopt for bytes that are not UTF-8 (an overlong form, a surrogate, a cut sequence), so a
// wrong name never opens some other file.
std::optional<std::u16string> toUtf16(std::string_view utf8);
// nullopt for a lone surrogate.
std::optional<std::string> fromUtf16(std::u16string_view utf16);
// Appends the UTF-8 bytes of code point `c` (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t c);

}  // namespace tarvo::platform
