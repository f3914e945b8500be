#pragma once
// ClientConfig.ini, read at start-up from three places, key by key: each key from the first
// place that has it, beside the executable (a copied folder keeps working), the user's
// $XDG_CONFIG_HOME/tarvo-client/, then each of $XDG_CONFIG_DIRS/tarvo-client/ (/etc/xdg). On
// Windows from two: beside the executable, then the user's %APPDATA%\tarvo-client\.
// The client writes only the user's file, and in it only the language the operator chose.
#include <string>
#include <vector>

#include "app/Config.h"

namespace tarvo {

// The places looked at, in order, for an executable in exeDir.
std::vector<std::string> clientConfigCandidates(const std::string& exeDir);
// For the running executable.
std::vector<std::string> clientConfigCandidates();
// The user's own file: $XDG_CONFIG_HOME/tarvo-client/ClientConfig.ini (~/.config when unset);
// %APPDATA%/tarvo-client/ClientConfig.ini on Windows.
std::string userClientConfigPath();

// One file. Missing, unreadable or not a regular file (a FIFO, a device, a folder): nothing,
// no message. Opened without blocking and read up to a bounded size.
bool readClientConfigFile(const std::string& path, IniFile& out);
AppConfig loadClientConfig(const std::string& path);
// Every place merged, each key from the first file that has it; filesRead names the files read.
AppConfig loadClientConfig(const std::vector<std::string>& candidates);

// Sets [Language] Lang in the user's file, keeping every other line of it. Empty when written,
// else why not, in the operator's language.
std::string saveUserLanguage(int languageId);

// The first file before `userPath` in `candidates` that sets [Language] Lang (empty: none), whose
// value then hides the user's.
std::string languageSetBefore(const std::vector<std::string>& candidates, const std::string& userPath);

// Whether a login typed at Connect is the configured engineer's: the user name as configured and
// the password whose SHA-256 the configuration holds.
bool isEngineerLogin(const AppConfig& c, const std::string& user, const std::string& password);

// The program-wide configuration, set once by the main window.
const AppConfig& appConfig();
void setAppConfig(const AppConfig& c);

}  // namespace tarvo
