#pragma once
// An initialisation file read the way the Windows profile functions read it:
// section and key names case-insensitive, integers from their leading decimal
// digits, texts cut to 599 characters, a missing section or key gives the default.
#include <map>
#include <string>

namespace tarvo {

class IniFile {
 public:
  static constexpr size_t MAX_TEXT = 599;
  IniFile() = default;
  static IniFile parse(const std::string& content);

  int getInt(const std::string& section, const std::string& key, int defaultValue) const;
  std::string getString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  bool has(const std::string& section, const std::string& key) const;
  // Takes every key this file lacks from `later`, so that each key reads from the first file that has it.
  void addMissing(const IniFile& later);

 private:
  const std::string* find(const std::string& section, const std::string& key) const;
  std::map<std::string, std::map<std::string, std::string>> sections_;  // lower-cased names
};

// `content` with section/key set to `value`: the first such key (names case-insensitive) is
// rewritten in place, else the key is added at the end of the first such section, else the
// section is added at the end. Every other line, comments included, stays as it was.
std::string withIniValue(const std::string& content, const std::string& section, const std::string& key,
                         const std::string& value);

// "12x" reads 12, "-3" reads -3, "abc" reads 0; an overflow saturates.
int parseProfileInt(const std::string& text);

}  // namespace tarvo
