#include "app/Config.h"

namespace tarvo {

AppConfig AppConfig::fromIni(const IniFile& ini) {
  AppConfig c;
  c.languageId = ini.getInt("Language", "Lang", c.languageId);
  c.port = ini.getInt("Network", "Port", c.port);
  c.func = ini.getInt("Language", "Func", c.func);
  c.ipText = ini.getString("Network", "IP", c.ipText);
  c.engineerUser = ini.getString("Engineer", "User", c.engineerUser);
  c.engineerPasswordSha256 = ini.getString("Engineer", "PasswordSha256", c.engineerPasswordSha256);
  c.videoDir = ini.getString("Video", "Dir", c.videoDir);
  return c;
}

}  // namespace tarvo
