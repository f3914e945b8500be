// The platform room's places on Windows, and the order in which the client reads them: beside
// the executable first, then %APPDATA%\tarvo-client\; its state and data in %LOCALAPPDATA%.
#include "platform/Places.h"

#include <gtest/gtest.h>

#include "app/ui/ClientConfigFile.h"
#include "app/ui/UserState.h"
#include "archive/ArchiveStore.h"

using namespace tarvo;
using namespace tarvo::platform;

namespace {

// Puts the two variables back as the test found them.
struct Variables {
  // Both folders are read as the object is built, so a test declares it before its first
  // setEnvironment call.
  std::optional<std::string> roaming = systemUserFolder(UserPlace::Config);
  std::optional<std::string> local = systemUserFolder(UserPlace::State);
  // Runs as well when a failed ASSERT leaves the test early, so later tests do not inherit the
  // changed variables.
  ~Variables() {
    setEnvironment("APPDATA", roaming);
    setEnvironment("LOCALAPPDATA", local);
  }
};

}  // namespace

TEST(PlacesWin, VariablesGiveTheFoldersWithForwardSlashes) {
  Variables keep;
  // The trailing backslash has to go: callers append "/tarvo-client/..." and would otherwise get a
  // double slash.
  setEnvironment("APPDATA", "C:\\Users\\司机\\AppData\\Roaming\\");
  setEnvironment("LOCALAPPDATA", "D:\\Profiles\\司机\\Local");
  EXPECT_EQ(systemUserFolder(UserPlace::Config), "C:/Users/司机/AppData/Roaming");
  EXPECT_EQ(systemUserFolder(UserPlace::State), "D:/Profiles/司机/Local");
  // Data and State share LOCALAPPDATA; Config alone follows APPDATA.
  EXPECT_EQ(systemUserFolder(UserPlace::Data), "D:/Profiles/司机/Local");
}

TEST(PlacesWin, WithoutTheVariablesTheKnownFoldersAnswer) {
  Variables keep;
  setEnvironment("APPDATA", std::nullopt);
  setEnvironment("LOCALAPPDATA", std::nullopt);
  for (UserPlace kind : {UserPlace::Config, UserPlace::State, UserPlace::Data}) {
    std::optional<std::string> folder = systemUserFolder(kind);
    // ASSERT, not EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(folder) << static_cast<int>(kind);
    // More than three characters rules out a bare drive root such as "C:/".
    EXPECT_GT(folder->size(), 3u) << *folder;
    EXPECT_EQ(folder->find('\\'), std::string::npos) << *folder;
  }
}

TEST(PlacesWin, ClientReadsBesideTheExecutableThenAppData) {
  Variables keep;
  setEnvironment("APPDATA", "C:\\Users\\司机\\AppData\\Roaming");
  setEnvironment("LOCALAPPDATA", "C:\\Users\\司机\\AppData\\Local");
  setEnvironment("XDG_CONFIG_HOME", "C:/xdg");  // not read on Windows
  // The vectors are compared in order, so swapping the two places fails the test even with the
  // same paths.
  EXPECT_EQ(clientConfigCandidates("C:/Program Files/Tarvo"),
            (std::vector<std::string>{"C:/Program Files/Tarvo/ClientConfig.ini",
                                      "C:/Users/司机/AppData/Roaming/tarvo-client/ClientConfig.ini"}));
  EXPECT_EQ(userClientConfigPath(), "C:/Users/司机/AppData/Roaming/tarvo-client/ClientConfig.ini");
  EXPECT_EQ(UserState::defaultPath(), "C:/Users/司机/AppData/Local/tarvo-client/ClientState");
  EXPECT_EQ(defaultArchivePath(), "C:/Users/司机/AppData/Local/tarvo-client/records.sqlite");
  // Variables does not cover this one, so it is removed by hand. The checks above are all EXPECT,
  // so a failure still reaches this line.
  setEnvironment("XDG_CONFIG_HOME", std::nullopt);
}
