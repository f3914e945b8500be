#include "archive/LibPq.h"

#include <dlfcn.h>

#include <string>

#include "archive/ArchiveStore.h"
#include "archive/ArchiveTexts.h"

namespace tarvo {

namespace {

struct Loaded {
  LibPq functions;
  std::string failure;  // empty once every function was found
};

Loaded load() {
  Loaded l;
  // Never unloaded: a store's connection may live until the program ends.
  void* handle = ::dlopen(LIBPQ_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    l.failure = why ? why : LIBPQ_SONAME;
    return l;
  }
#define TARVO_LIBPQ_LOOKUP(name)                                                  \
  l.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (!l.functions.name && l.failure.empty()) l.failure = std::string(LIBPQ_SONAME) + " has no " #name;
  TARVO_LIBPQ_FUNCTIONS(TARVO_LIBPQ_LOOKUP)
#undef TARVO_LIBPQ_LOOKUP
  return l;
}

}  // namespace

const LibPq& loadLibPq() {
  static const Loaded loaded = load();
  if (!loaded.failure.empty()) throw ArchiveError(libpqMissingText(loaded.failure));
  return loaded.functions;
}

}  // namespace tarvo
