#pragma once
// Shared libraries loaded while the program runs, for a dependency only some uses need.
#include <string>

namespace tarvo::platform {

// The file of library `name` with ABI `version`: libNAME.so.VERSION on Linux, libNAME.dll on
// Windows (whose DLLs carry no version in their name).
std::string libraryFile(const std::string& name, int version);

// Loads the library for good (it is never unloaded), searched for as the system searches for a
// program's own libraries. Null, with the system's reason in `failure`, when it cannot.
void* loadLibrary(const std::string& file, std::string& failure);
// The address of `symbol` in a loaded library; null when it has none.
void* librarySymbol(void* library, const char* symbol);

}  // namespace tarvo::platform
