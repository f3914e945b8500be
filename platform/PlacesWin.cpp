/*
 * Finds the user's folders from the environment, then from the shell's known folders, and hands
 * them out as narrow text with forward slashes. Because the environment is asked first, a value
 * set through setEnvironment decides what later calls of systemUserFolder return.
 */
#include "platform/Places.h"

#include <shlobj.h>

#include <algorithm>

#include "platform/WinText.h"

namespace tarvo::platform {

namespace {

std::optional<std::wstring> variable(const wchar_t* name) {
  // This size counts the closing NUL, while the second call returns the length without it:
  // "C:\Users" gives 9, then 8.
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(name, value.data(), size);
  // A count of `size` or more means the variable grew between the calls; an empty variable ends
  // here too.
  if (n == 0 || n >= size) return std::nullopt;
  value.resize(n);
  return value;
}

std::optional<std::wstring> knownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::optional<std::wstring> out;
  if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) out = path;
  ::CoTaskMemFree(path);
  return out;
}

}  // namespace

std::optional<std::string> systemUserFolder(UserPlace kind) {
  // The variable first, as a user or a test sets it; the known folder when it is not set.
  const bool roaming = kind == UserPlace::Config;
  std::optional<std::wstring> folder = variable(roaming ? L"APPDATA" : L"LOCALAPPDATA");
  if (!folder || folder->empty()) folder = knownFolder(roaming ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData);
  std::string utf8 = folder ? narrow(*folder) : std::string();
  if (utf8.empty()) return std::nullopt;
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  while (utf8.size() > 3 && utf8.back() == '/') utf8.pop_back();  // "C:/" keeps its slash
  return utf8;
}

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
  ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

}  // namespace tarvo::platform
