#pragma once
// ClientConfig.ini, read once at start-up, never written. The first that exists of:
// beside the executable (a copied folder keeps working), the user's
// $XDG_CONFIG_HOME/tarvo-client/, then each of $XDG_CONFIG_DIRS/tarvo-client/ (/etc/xdg).
#include <string>
#include <vector>

#include "app/Config.h"

namespace tarvo {

// The places looked at, in order, for an executable in exeDir.
std::vector<std::string> clientConfigCandidates(const std::string& exeDir);
// The first candidate that exists; the one beside the executable when none does.
std::string clientConfigPath(const std::vector<std::string>& candidates);
// For the running executable.
std::string clientConfigPath();
// Missing, unreadable or not a regular file (a FIFO, a device, a folder): every value its default,
// no message. Opened without blocking and read up to a bounded size.
AppConfig loadClientConfig(const std::string& path);

// The program-wide configuration, set once by the main window.
const AppConfig& appConfig();
void setAppConfig(const AppConfig& c);

}  // namespace tarvo
