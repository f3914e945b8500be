#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <vector>

#include "../support/LanguageGuard.h"
#include "app/Config.h"
#include "app/Texts.h"

using namespace tarvo;

TEST(Config, DefaultsWithoutAFile) {
  AppConfig c = AppConfig::fromIni(IniFile::parse(""));
  EXPECT_EQ(c.languageId, 1);
  EXPECT_EQ(c.port, 9011);
  EXPECT_EQ(c.func, 0);
  EXPECT_EQ(c.ipText, "192.168.1.254");
  EXPECT_EQ(c.engineerUser, "pelnordis");
  EXPECT_EQ(c.engineerPasswordSha256, "7b5ef7e79bb87d1a0461486a5adbcff5d6e10e927f5d8683193ac0b90a4898bf");
}

TEST(Config, LanguageValues) {
  const tarvo::testing::LanguageGuard language;
  struct Case {
    const char* value;
    int id;
    const char* picked;
  } cases[] = {{"0", 0, "es"}, {"2", 2, "en"}, {"3", 3, "zh"}, {"abc", 0, "es"}, {"12x", 12, "zh"}, {"-1", -1, "zh"}};
  for (auto& c : cases) {
    AppConfig cfg = AppConfig::fromIni(IniFile::parse(std::string("[Language]\nLang=") + c.value + "\n"));
    EXPECT_EQ(cfg.languageId, c.id) << c.value;
    setLanguageId(cfg.languageId);
    EXPECT_STREQ(pickText("es", "zh", "en"), c.picked) << c.value;
  }
}

TEST(Config, NetworkAndProfileRules) {
  std::string longIp(700, '1');
  AppConfig c =
      AppConfig::fromIni(IniFile::parse("; comment\n[network]\r\nport = 80\r\nIP=10.0.0.5\r\n"
                                        "[LANGUAGE]\nfunc=1\n[Video]\nDir=/tmp/v\n"));
  EXPECT_EQ(c.port, 80);
  EXPECT_EQ(c.ipText, "10.0.0.5");
  EXPECT_EQ(c.func, 1);
  EXPECT_EQ(c.videoDir, "/tmp/v");
  AppConfig l = AppConfig::fromIni(IniFile::parse("[Network]\nIP=" + longIp + "\nPort=\n"));
  EXPECT_EQ(l.ipText.size(), 599u);
  EXPECT_EQ(l.port, 0);  // a key with no number reads 0, not the default
}

TEST(Config, GarbageGivesDefaults) {
  // Broken section headers, lines without a key and bytes that are not text: the unclosed
  // "[Network" and the "Port" without a value must not disturb the defaults.
  std::string junk = "\x01\x02[[[=\n==\n\xff\xfe\n[Network\nPort";
  AppConfig c = AppConfig::fromIni(IniFile::parse(junk));
  EXPECT_EQ(c.port, 9011);
  EXPECT_EQ(c.languageId, 1);
}

TEST(Config, ProfileIntegers) {
  EXPECT_EQ(parseProfileInt("42"), 42);
  EXPECT_EQ(parseProfileInt("+7"), 7);
  EXPECT_EQ(parseProfileInt("-3x"), -3);
  EXPECT_EQ(parseProfileInt("x3"), 0);
  // A number too large for 32 bits stops at the maximum and does not wrap round.
  EXPECT_EQ(parseProfileInt("99999999999"), 2147483647);
}

// The README's recipe for the engineer password, run as written: what it prints goes into the file as is.
TEST(Config, EngineerPasswordFromTheReadmeRecipe) {
  std::ifstream readme(TARVO_SOURCE_DIR "/README.md");
  std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("`(printf %s '([A-Z]+)' \\| sha256sum)`")))
      << "recipe not in README";
  std::string command = m[1].str();
  command.replace(command.find(m[2].str()), m[2].length(), "40719353");  // the factory password
  std::FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  ::pclose(p);
  std::string printed(line);
  printed.erase(printed.find_last_not_of("\r\n") + 1);
  const std::string factory = AppConfig{}.engineerPasswordSha256;
  for (const std::string& value :
       std::vector<std::string>{printed, factory, "7B5EF7E79BB87D1A0461486A5ADBCFF5D6E10E927F5D8683193AC0B90A4898BF"})
    EXPECT_EQ(AppConfig::fromIni(IniFile::parse("[Engineer]\nPasswordSha256=" + value + "\n")).engineerPasswordSha256,
              factory)
        << value;
}

// The installed sample shows each key commented out with its default: uncommented, it changes nothing.
TEST(Config, SampleShowsTheDefaults) {
  std::ifstream in(TARVO_SOURCE_DIR "/packaging/ClientConfig.ini");
  std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(sample.empty());
  AppConfig asIs = AppConfig::fromIni(IniFile::parse(sample));
  std::string uncommented = std::regex_replace(sample, std::regex("^;(\\w+=)", std::regex::multiline), "$1");
  AppConfig defaults{}, shown = AppConfig::fromIni(IniFile::parse(uncommented));
  for (const AppConfig* c : {&asIs, &shown}) {
    EXPECT_EQ(c->languageId, defaults.languageId);
    EXPECT_EQ(c->func, defaults.func);
    EXPECT_EQ(c->ipText, defaults.ipText);
    EXPECT_EQ(c->port, defaults.port);
    EXPECT_EQ(c->engineerUser, defaults.engineerUser);
    EXPECT_EQ(c->videoDir, defaults.videoDir);
    EXPECT_EQ(c->archiveDayStartHour, defaults.archiveDayStartHour);
    EXPECT_EQ(c->archiveSuspectMinimum, defaults.archiveSuspectMinimum);
  }
  EXPECT_NE(uncommented, sample) << "no commented key found";
  EXPECT_NE(uncommented.find("\nServiceDayStart=03:00"), std::string::npos);
  EXPECT_NE(uncommented.find("\nSuspectMinimum=50"), std::string::npos);
}

// The archive window's service day and suspect minimum; a value that is none keeps the default.
TEST(Config, ArchiveChartKeys) {
  struct Case {
    const char* ini;
    int hour;
    long long minimum;
  } cases[] = {
      {"", 3, 50},
      {"[Archive]\nServiceDayStart=04:00\nSuspectMinimum=200\n", 4, 200},
      {"[archive]\nservicedaystart=0\nsuspectminimum=0\n", 0, 0},
      {"[Archive]\nServiceDayStart=03:30\nSuspectMinimum=-5\n", 3, 50},
      {"[Archive]\nServiceDayStart=25:00\nSuspectMinimum=12abc\n", 3, 12},
      {"[Archive]\nServiceDayStart=\nSuspectMinimum=\n", 3, 0},
  };
  for (const Case& c : cases) {
    AppConfig config = AppConfig::fromIni(IniFile::parse(c.ini));
    EXPECT_EQ(config.archiveDayStartHour, c.hour) << c.ini;
    EXPECT_EQ(config.archiveSuspectMinimum, c.minimum) << c.ini;
  }
}

// The language the operator chooses goes into the user's file; everything else in it stays.
TEST(Config, SettingOneValueKeepsTheRest) {
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"empty file", "", "[Language]\nLang=2\n"},
      {"rewritten in place, case kept around it", "; mine\n[LANGUAGE]\n  lang = 0 \nFunc=1\n[Network]\nIP=1.2.3.4\n",
       "; mine\n[LANGUAGE]\nLang=2\nFunc=1\n[Network]\nIP=1.2.3.4\n"},
      {"added to the section, before its blank lines", "[Language]\nFunc=1\n\n[Network]\nPort=80\n",
       "[Language]\nFunc=1\nLang=2\n\n[Network]\nPort=80\n"},
      {"section added, no newline at the end", "[Network]\nPort=80", "[Network]\nPort=80\n[Language]\nLang=2\n"},
      {"CRLF kept", "[Language]\r\nLang=1\r\n[Video]\r\nDir=/v\r\n", "[Language]\r\nLang=2\r\n[Video]\r\nDir=/v\r\n"},
      {"commented key left alone", "[Language]\n;Lang=0\n", "[Language]\n;Lang=0\nLang=2\n"},
      {"first section of that name takes it", "[Language]\nFunc=1\n[Network]\nPort=80\n[Language]\nLang=0\n",
       "[Language]\nFunc=1\nLang=2\n[Network]\nPort=80\n[Language]\nLang=0\n"},
      {"byte-order mark kept", "\xEF\xBB\xBFLang=5\n[Language]\nLang=0\n", "\xEF\xBB\xBFLang=5\n[Language]\nLang=2\n"},
  };
  for (const Case& c : cases) {
    std::string out = withIniValue(c.before, "Language", "Lang", "2");
    EXPECT_EQ(out, c.after) << c.what;
    IniFile ini = IniFile::parse(out);
    EXPECT_EQ(ini.getInt("language", "LANG", -1), 2) << c.what;
  }
}

TEST(Config, MergedFilesEachKeyFromTheFirstThatHasIt) {
  IniFile first = IniFile::parse("[network]\nport=81\n[Archive]\nEnabled=\n");
  first.addMissing(IniFile::parse("[NETWORK]\nIP=10.0.0.9\nPort=82\n[Language]\nLang=2\n[archive]\nenabled=1\n"));
  AppConfig c = AppConfig::fromIni(first);
  EXPECT_EQ(c.port, 81);
  EXPECT_EQ(c.ipText, "10.0.0.9");
  EXPECT_EQ(c.languageId, 2);
  EXPECT_FALSE(c.archiveEnabled);
}
