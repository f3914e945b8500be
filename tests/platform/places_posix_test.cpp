// The platform room's places on Linux: the system keeps no folders of its own for a user's
// files, so the XDG rules of the callers decide, whatever Windows' variables say.
#include "platform/Places.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tarvo::platform;

TEST(PlacesPosix, NoSystemFolderEvenWithWindowsVariablesSet) {
  setEnvironment("APPDATA", "/tmp/roaming");
  setEnvironment("LOCALAPPDATA", "/tmp/local");
  for (UserPlace kind : {UserPlace::Config, UserPlace::State, UserPlace::Data})
    EXPECT_EQ(systemUserFolder(kind), std::nullopt) << static_cast<int>(kind);
  setEnvironment("APPDATA", std::nullopt);
  setEnvironment("LOCALAPPDATA", std::nullopt);
}

TEST(PlacesPosix, EnvironmentIsSetAndRemoved) {
  setEnvironment("TARVO_PLACES_TEST", "记录 folder");
  ASSERT_NE(std::getenv("TARVO_PLACES_TEST"), nullptr);
  EXPECT_STREQ(std::getenv("TARVO_PLACES_TEST"), "记录 folder");
  setEnvironment("TARVO_PLACES_TEST", std::nullopt);
  EXPECT_EQ(std::getenv("TARVO_PLACES_TEST"), nullptr);
}
