#include "app/Config.h"

#include <cctype>

#include "archive/ArchiveSummary.h"

namespace tarvo {

std::string sha256HexOf(const std::string& text) {
  size_t end = 0;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  std::string hex = text.substr(0, end);
  for (char& ch : hex) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return hex;
}

AppConfig AppConfig::fromIni(const IniFile& ini) {
  AppConfig c;
  c.languageId = ini.getInt("Language", "Lang", c.languageId);
  c.port = ini.getInt("Network", "Port", c.port);
  c.func = ini.getInt("Language", "Func", c.func);
  c.ipText = ini.getString("Network", "IP", c.ipText);
  c.engineerUser = ini.getString("Engineer", "User", c.engineerUser);
  c.engineerPasswordSha256 = sha256HexOf(ini.getString("Engineer", "PasswordSha256", c.engineerPasswordSha256));
  c.videoDir = ini.getString("Video", "Dir", c.videoDir);
  c.archiveEnabled = ini.getInt("Archive", "Enabled", 1) != 0;
  c.archiveUrl = ini.getString("Archive", "Url", c.archiveUrl);
  // A start that is no whole hour of the day, or a negative minimum, keeps the default.
  if (int h = parseServiceDayStart(ini.getString("Archive", "ServiceDayStart", "03:00")); h >= 0)
    c.archiveDayStartHour = h;
  if (int m = ini.getInt("Archive", "SuspectMinimum", 50); m >= 0) c.archiveSuspectMinimum = m;
  return c;
}

}  // namespace tarvo
