/*
 * Opens a shared library with dlopen and finds its symbols with dlsym.
 */
#include "platform/Library.h"

#include <dlfcn.h>

namespace tarvo::platform {

std::string libraryFile(const std::string& name, int version) {
  return "lib" + name + ".so." + std::to_string(version);
}

void* loadLibrary(const std::string& file, std::string& failure) {
  // RTLD_NOW resolves every function the library needs here, so a missing one fails this call.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    failure = why ? why : file;
  }
  return handle;
}

void* librarySymbol(void* library, const char* symbol) { return ::dlsym(library, symbol); }

}  // namespace tarvo::platform
