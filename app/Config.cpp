/*
 * Turns parsed INI text into an AppConfig. fromIni() starts from the struct's defaults, and a
 * missing key leaves its default in place. The two helpers bring the password digest and the start
 * hour into the one form the struct holds.
 */
#include "app/Config.h"

#include <cctype>

namespace tarvo {

// Cuts at the first white space, so "AB12  -" gives "ab12". The text is not checked to be hex.
std::string sha256HexOf(const std::string& text) {
  size_t end = 0;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  std::string hex = text.substr(0, end);
  for (char& ch : hex) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return hex;
}

// "3:00" splits into 3 and 00; "3:30" is refused, and so is "3:", whose minute is empty.
int parseServiceDayStart(const std::string& text) {
  const size_t colon = text.find(':');
  const std::string hour = text.substr(0, colon), minute = colon == std::string::npos ? "00" : text.substr(colon + 1);
  if (hour.empty() || hour.size() > 2 || hour.find_first_not_of("0123456789") != std::string::npos || minute != "00")
    return -1;
  // Only one or two digits get this far, so stoi() cannot throw; 24 is refused by the range test.
  const int h = std::stoi(hour);
  return h <= 23 ? h : -1;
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
