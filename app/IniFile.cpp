/*
 * Reads INI text into a map of sections and keys, and edits such text in place of rebuilding it
 * from the map. parse() lower-cases the names as it stores them and find() lower-cases what it is
 * asked for, so the lookups built on it ignore case. withIniValue() works on the raw text instead,
 * line by line with the same rules for sections and comments, so that the layout survives an edit.
 */
#include "app/IniFile.h"

#include <cctype>
#include <climits>
#include <sstream>

namespace tarvo {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

// A line that is neither a section nor key=value is dropped. Keys ahead of any section go under
// the empty name, and sections of the same name are merged.
IniFile IniFile::parse(const std::string& content) {
  IniFile ini;
  std::istringstream in(content);
  std::string line, section;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first = false;
    // getline() leaves the \r of a CRLF line in place; trim() takes it off here.
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      size_t close = t.find(']');
      // "[ Net ]" and an unclosed "[Net" both give "net".
      section = lower(trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      continue;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = lower(trim(t.substr(0, eq)));
    std::string value = trim(t.substr(eq + 1));
    // Strips one matching pair of quotes after the trimming, so blanks inside them are kept; a
    // lone quote character stays.
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
      value = value.substr(1, value.size() - 2);
    auto& keys = ini.sections_[section];
    if (!keys.count(key)) keys[key] = value;  // the first occurrence wins, as the profile API reads it
  }
  return ini;
}

// The pointer leads into sections_, so it holds only while that entry stays in the map.
const std::string* IniFile::find(const std::string& section, const std::string& key) const {
  auto s = sections_.find(lower(section));
  if (s == sections_.end()) return nullptr;
  auto k = s->second.find(lower(key));
  return k == s->second.end() ? nullptr : &k->second;
}

bool IniFile::has(const std::string& section, const std::string& key) const { return find(section, key) != nullptr; }

// Call it with files in falling priority: a key already here is never replaced.
void IniFile::addMissing(const IniFile& later) {
  for (const auto& [section, keys] : later.sections_) {
    auto& mine = sections_[section];
    for (const auto& [key, value] : keys) mine.emplace(key, value);  // emplace keeps a key already there
  }
}

// A text of [a], x=1, a blank line and [b] that is given y=2 for section a gets it right after
// x=1, ahead of the blank line, because sectionEnd stops at the last line with content.
std::string withIniValue(const std::string& content, const std::string& section, const std::string& key,
                         const std::string& value) {
  const std::string wantSection = lower(section), wantKey = lower(key);
  const std::string line = key + "=" + value;
  std::string current;  // the section of the line being read, lower-cased
  bool inside = false, seen = false;
  size_t sectionEnd = std::string::npos;                            // after the last line of the first matching section
  size_t pos = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark stays where it is
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    size_t next = nl == std::string::npos ? content.size() : nl + 1;
    std::string raw = content.substr(pos, next - pos);
    std::string t = trim(raw);
    if (!t.empty() && t[0] == '[') {
      size_t close = t.find(']');
      current = lower(trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      if (inside) seen = true;  // only the first section of that name takes the key
      inside = !seen && current == wantSection;
      if (inside) sectionEnd = next;
    } else if (inside) {
      size_t eq = t.find('=');
      if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string::npos &&
          lower(trim(t.substr(0, eq))) == wantKey) {
        // The rewritten line keeps its own ending, which is none when it closes the text without a
        // newline.
        std::string ending = raw.size() >= 2 && raw.compare(raw.size() - 2, 2, "\r\n") == 0 ? "\r\n"
                             : nl == std::string::npos                                      ? ""
                                                                                            : "\n";
        std::string out = content.substr(0, pos);
        out += line;
        out += ending;
        out.append(content, next);
        return out;
      }
      if (!t.empty()) sectionEnd = next;  // blank lines after the last key belong to what follows
    }
    pos = next;
  }
  const bool crlf = content.find("\r\n") != std::string::npos;
  const std::string eol = crlf ? "\r\n" : "\n";
  if (sectionEnd != std::string::npos) {
    std::string head = content.substr(0, sectionEnd);
    // Without this the new key would run on from an unterminated last line.
    if (!head.empty() && head.back() != '\n') head += eol;
    return head + line + eol + content.substr(sectionEnd);
  }
  std::string out = content;
  if (!out.empty() && out.back() != '\n') out += eol;
  return out + "[" + section + "]" + eol + line + eol;
}

int parseProfileInt(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    v = v * 10 + (text[i++] - '0');
    // Holds v at 2147483648, one past INT_MAX, so a long run of digits cannot overflow. Negated,
    // that is exactly INT_MIN, which a cap at INT_MAX would miss.
    if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int IniFile::getInt(const std::string& section, const std::string& key, int defaultValue) const {
  const std::string* v = find(section, key);
  return v ? parseProfileInt(*v) : defaultValue;
}

std::string IniFile::getString(const std::string& section, const std::string& key,
                               const std::string& defaultValue) const {
  const std::string* v = find(section, key);
  std::string out = v ? *v : defaultValue;
  // The limit counts bytes and holds for the default too.
  if (out.size() > MAX_TEXT) out.resize(MAX_TEXT);
  return out;
}

}  // namespace tarvo
