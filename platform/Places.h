#pragma once
// Where this user's files of a program belong, where the system has folders of its own for them.
#include <optional>
#include <string>

namespace tarvo::platform {

enum class UserPlace { Config, State, Data };

// The folder of the system's own in which this user's files of the kind go, without the
// program's folder name: on Windows %APPDATA% for the configuration (it roams with the user),
// %LOCALAPPDATA% for the state and the data (they stay on the PC), with '/' between names.
// nullopt on Linux, where the XDG variables decide by the rules the callers follow.
std::optional<std::string> systemUserFolder(UserPlace kind);

// Sets a variable of this process's environment (nullopt: removes it), as the places read it.
void setEnvironment(const std::string& name, const std::optional<std::string>& value);

}  // namespace tarvo::platform
