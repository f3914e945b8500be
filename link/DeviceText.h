#pragma once
// Device texts are 8-bit GBK on the wire and UTF-8 inside the program.
#include <optional>
#include <string>

namespace tarvo {

// GBK bytes to UTF-8; bytes that are not GBK come through one by one as Latin-1.
std::string deviceToUtf8(const std::string& gbk);
// GBK bytes to UTF-8 for a view of kept bytes: each byte that is no GBK shows as U+FFFD.
std::string deviceBytesShown(const std::string& gbk);
// For reading a stored device text: UTF-8 stays as it is, anything else is GBK decoded with
// U+FFFD for every byte that is not GBK, so no raw byte ever reaches a file or a screen.
std::string deviceTextForReading(const std::string& text);
// UTF-8 to GBK. nullopt when a character has no GBK form (nothing is replaced); `unfit`,
// when given, then gets the first such character.
std::optional<std::string> utf8ToDevice(const std::string& utf8, std::string* unfit = nullptr);

}  // namespace tarvo
