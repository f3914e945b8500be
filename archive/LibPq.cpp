#include "archive/LibPq.h"

#include <string>

#include "archive/ArchiveStore.h"
#include "archive/ArchiveTexts.h"
#include "platform/Library.h"

namespace tarvo {

namespace {

struct Loaded {
  LibPq functions;
  std::string failure;  // empty once every function was found
};

// libpq.so.5, the soname every libpq since PostgreSQL 8.0 has had; libpq.dll on Windows.
std::string libpqFile() { return platform::libraryFile("pq", 5); }

Loaded load() {
  Loaded l;
  const std::string file = libpqFile();
  // Never unloaded: a store's connection may live until the program ends.
  void* handle = platform::loadLibrary(file, l.failure);
  if (!handle) return l;
#define TARVO_LIBPQ_LOOKUP(name)                                                                  \
  l.functions.name = reinterpret_cast<decltype(&::name)>(platform::librarySymbol(handle, #name)); \
  if (!l.functions.name && l.failure.empty()) l.failure = file + " has no " #name;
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
