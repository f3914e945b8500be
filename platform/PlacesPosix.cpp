/*
 * Reports no system folder and changes the environment through setenv and unsetenv.
 */
#include "platform/Places.h"

#include <cstdlib>

namespace tarvo::platform {

std::optional<std::string> systemUserFolder(UserPlace) { return std::nullopt; }

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
  // An empty string still sets the variable; nullopt removes it.
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

}  // namespace tarvo::platform
