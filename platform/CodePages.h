#pragma once
// The 8-bit code pages the device and the record files hold texts in, converted from and to
// UTF-8 byte for byte as glibc's iconv does on Linux, on every system.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::platform {

enum class CodePage { Gbk, Windows1252 };

// Called at a sequence with no counterpart (or cut short at the end) with the output so far and
// the input from that sequence on: appends what stands for it and returns how many bytes to pass
// over (at least 1), or 0 to give the conversion up.
using Unconvertible = std::function<size_t(std::string& out, std::string_view rest)>;

// False when the system has no converter for it.
bool hasCodePage(CodePage page);
// Code-page bytes to UTF-8; nullopt without a converter or when `bad` gave up.
std::optional<std::string> fromCodePage(CodePage page, std::string_view bytes, const Unconvertible& bad);
// UTF-8 to code-page bytes; nullopt without a converter or when `bad` gave up.
std::optional<std::string> toCodePage(CodePage page, std::string_view utf8, const Unconvertible& bad);

}  // namespace tarvo::platform
