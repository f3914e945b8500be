#pragma once
// The client's settings from ClientConfig.ini, with their defaults.
#include <string>
#include <vector>

#include "app/IniFile.h"

namespace tarvo {

// [Archive] ServiceDayStart: "03:00", "3:00" or "3" to the hour; -1 for anything that is not a
// whole hour from 0 to 23.
int parseServiceDayStart(const std::string& text);

// The hex digest as sha256sum prints it ("<hex>  -") or bare, in lower case.
std::string sha256HexOf(const std::string& text);

struct AppConfig {
  int languageId = 1;  // Lang
  int port = 9011;     // Port
  int func = 0;        // Func: 1 splits station statistics into front and back door
  std::string ipText = "192.168.1.254";
  std::string engineerUser = "pelnordis";
  // SHA-256 (hex) of the engineer password; the password itself is never stored.
  std::string engineerPasswordSha256 = "7b5ef7e79bb87d1a0461486a5adbcff5d6e10e927f5d8683193ac0b90a4898bf";
  std::string videoDir;        // empty: the user's Videos folder
  bool archiveEnabled = true;  // [Archive] Enabled: every download is also kept in the records archive
  std::string archiveUrl;      // [Archive] Url: empty for the default file, sqlite:PATH or postgresql://...
  // The files these values were read from, in the order they were read (--help and About list them).
  std::vector<std::string> filesRead;
  int archiveDayStartHour = 3;           // [Archive] ServiceDayStart ("03:00"): when a service day begins
  long long archiveSuspectMinimum = 50;  // [Archive] SuspectMinimum: the least count a suspect day has

  // Reads the keys in the order Lang, Port, Func, IP; anything missing keeps its default.
  static AppConfig fromIni(const IniFile& ini);
};

}  // namespace tarvo
