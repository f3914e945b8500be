// The platform room's libraries: libpq loaded on first use.
#include "platform/Library.h"

#include <gtest/gtest.h>

using namespace tarvo::platform;

TEST(Library, LibpqLoadsAndHasItsFunctions) {
  std::string failure;
  void* pq = loadLibrary(libraryFile("pq", 5), failure);
  ASSERT_NE(pq, nullptr) << failure;
  // A successful load leaves the failure text empty.
  EXPECT_TRUE(failure.empty());
  EXPECT_NE(librarySymbol(pq, "PQconnectdb"), nullptr);
  EXPECT_NE(librarySymbol(pq, "PQsetSingleRowMode"), nullptr);
  // A missing function gives null instead of ending the program, so a caller can test for it.
  EXPECT_EQ(librarySymbol(pq, "PQnoSuchFunction"), nullptr);
}

TEST(Library, MissingLibraryIsNamedInTheFailure) {
  std::string failure;
  const std::string file = libraryFile("tarvo-none", 3);
  // rfind from position 0 matches only at the start, so this checks the prefix and leaves the
  // system's ending open.
  EXPECT_EQ(file.rfind("libtarvo-none", 0), 0u) << file;
  EXPECT_EQ(loadLibrary(file, failure), nullptr);
  EXPECT_NE(failure.find("libtarvo-none"), std::string::npos) << failure;
}
