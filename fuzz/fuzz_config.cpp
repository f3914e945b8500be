// ClientConfig.ini contents of any shape.
#include <cstdint>
#include <string>

#include "app/Config.h"

// Parses arbitrary bytes as INI text, builds the settings from it and traps if ipText is longer
// than MAX_TEXT.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tarvo::AppConfig c = tarvo::AppConfig::fromIni(tarvo::IniFile::parse(text));
  if (c.ipText.size() > tarvo::IniFile::MAX_TEXT) __builtin_trap();
  return 0;
}
