#pragma once
// The language of the whole user interface and the choice of one of three texts.
#include <string>

namespace tarvo {

// 0 Spanish, 1 Chinese, 2 English; any other value behaves as Chinese.
// Set once at start-up before any page exists, read by every thread after.
void setLanguageId(int id);
int languageId();

// The text for the current language. Texts are UTF-8.
const char* pickText(const char* spanish, const char* chinese, const char* english);
inline std::string pickString(const char* es, const char* zh, const char* en) { return pickText(es, zh, en); }

// Formats with printf rules; the format is always one of ours, never device text.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// 1,234,567 as the language writes it (1.234.567 in Spanish).
std::string groupedNumber(long long n);

}  // namespace tarvo
