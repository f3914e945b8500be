#pragma once
// ClientConfig.ini beside the executable, read once at start-up, never written.
#include <string>

#include "app/Config.h"

namespace tarvo {

// The executable's folder + "/ClientConfig.ini".
std::string clientConfigPath();
// Missing or unreadable file: every value its default, no message.
AppConfig loadClientConfig(const std::string& path);

// The program-wide configuration, set once by the main window.
const AppConfig& appConfig();
void setAppConfig(const AppConfig& c);

}  // namespace tarvo
