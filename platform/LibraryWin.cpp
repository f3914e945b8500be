/*
 * Names a DLL, loads it and finds its functions through the Win32 loader.
 */
#include "platform/Library.h"

#include "platform/WinText.h"

namespace tarvo::platform {

// The version is dropped: name "foo" with version 1 gives "libfoo.dll", where Linux has
// "libfoo.so.1".
std::string libraryFile(const std::string& name, int) { return "lib" + name + ".dll"; }

void* loadLibrary(const std::string& file, std::string& failure) {
  HMODULE handle = ::LoadLibraryW(wide(file).c_str());
  if (!handle) failure = file + ": " + lastErrorText();
  return reinterpret_cast<void*>(handle);
}

void* librarySymbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace tarvo::platform
