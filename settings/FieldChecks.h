#pragma once
// The checks a settings page runs when it takes its controls' values, with the
// message each failure shows (the same wording on every page).
#include <cstdint>
#include <optional>
#include <string>

namespace tarvo {

// A whole signed decimal integer, spaces around it allowed; nullopt for anything else.
std::optional<int64_t> parseInteger(const std::string& text);

// Empty when `text` is an integer in [min, max] (stored into `out`), else the message to show.
std::string checkInteger(const std::string& text, int64_t min, int64_t max, int32_t& out);
// Empty when `bytes` (device bytes) is at most `max` long, else the message to show.
std::string checkLength(const std::string& bytes, size_t max);

// A text field of `width` bytes that must keep its ending zero: at most width - 1 characters.
std::string checkTerminatedLength(const std::string& bytes, size_t width);

}  // namespace tarvo
