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
// How much of a device text field an edited text may fill.
enum class TextRoom {
  Whole,       // every byte of the field
  EndingZero,  // all but the last, which keeps the ending zero
};

// Takes a device text field into `out` (device bytes). While the text shown is what the
// bytes last received decode to, those bytes go back as they came, whatever they hold.
// A text the operator changed is encoded in GBK and must fit the field of `width` bytes
// as `room` says. Empty when taken, else the message to show, which names the field by
// its caption; `out` (which may be `received` itself) is then unchanged.
std::string takeDeviceText(const char* caption, const std::string& shown, const std::string& received, size_t width,
                           TextRoom room, std::string& out);

}  // namespace tarvo
