#pragma once
// For the Windows sources of this folder only: UTF-8 to the wide strings of Windows' calls and
// back, and the system's text for the last error.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/Utf16.h"

namespace tarvo::platform {

// Empty for bytes that are not UTF-8: no call is made with some other name.
inline std::wstring wide(const std::string& utf8) {
  std::optional<std::u16string> w = toUtf16(utf8);
  return w ? std::wstring(w->begin(), w->end()) : std::wstring();
}

// Lone surrogates, which no UTF-8 holds, give an empty string.
inline std::string narrow(const std::wstring& text) {
  std::optional<std::string> utf8 = fromUtf16(std::u16string(text.begin(), text.end()));
  return utf8 ? *utf8 : std::string();
}

// Windows' message for GetLastError(), on one line.
inline std::string lastErrorText() {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text ? text : L"", n);
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  std::string utf8 = narrow(message);
  return utf8.empty() ? "error " + std::to_string(code) : utf8;
}

}  // namespace tarvo::platform
