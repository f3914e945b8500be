// The platform's code pages against glibc iconv's tables (the fixture tests/platform/codepage_tables
// writes at build time), entry by entry: on Linux this checks the iconv path, on Windows the code
// pages 936/1252 with their corrections.
#include "platform/CodePages.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using tarvo::platform::CodePage;

namespace {

struct Entry {
  CodePage page;
  std::string input;  // bytes (D, M) or the character's hex (E)
  std::string result;
};

struct Fixture {
  std::vector<Entry> decoded, malformed;
  std::map<CodePage, std::map<char32_t, std::string>> encoded;
  bool read = false;
};

std::string bytesOf(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Where the fixture is: TARVO_CODEPAGE_FIXTURE in the environment (a run on another machine),
// else where the build wrote it.
const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture f;
    const char* env = std::getenv("TARVO_CODEPAGE_FIXTURE");
    const std::string path = env && *env ? env : TARVO_CODEPAGE_FIXTURE;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return f;
    char kind[4], page[16], input[64], result[128];
    while (std::fscanf(in, "%3s %15s %63s %127s", kind, page, input, result) == 4) {
      const CodePage p = std::string(page) == "GBK" ? CodePage::Gbk : CodePage::Windows1252;
      const std::string r = std::string(result) == "-" ? std::string() : result;
      if (kind[0] == 'D') f.decoded.push_back({p, bytesOf(input), r});
      if (kind[0] == 'M') f.malformed.push_back({p, bytesOf(input), r});
      if (kind[0] == 'E') f.encoded[p][static_cast<char32_t>(std::stoul(input, nullptr, 16))] = r;
    }
    std::fclose(in);
    f.read = true;
    return f;
  }();
  return f;
}

// The conversion as the fixture writes it: hex, "!" where a sequence was refused and passed over
// one byte later.
template <typename Convert>
std::string marked(Convert convert, CodePage page, const std::string& in) {
  std::string result;
  size_t shown = 0;
  const std::optional<std::string> out = convert(page, in, [&](std::string& o, std::string_view) {
    result += hexOf(o.substr(shown)) + "!";
    shown = o.size();
    return size_t{1};
  });
  if (!out) return "(no converter)";
  return result + hexOf(out->substr(shown));
}

std::string utf8(char32_t c) {
  std::string out;
  tarvo::platform::appendUtf8(out, c);
  return out;
}

const char* nameOf(CodePage p) { return p == CodePage::Gbk ? "GBK" : "CP1252"; }

// The first differences in full and how many there were, so one run shows the whole picture.
struct Differences {
  int count = 0;
  void add(const std::string& what) {
    if (++count <= 40) ADD_FAILURE() << what;
  }
  ~Differences() { EXPECT_EQ(count, 0) << "entries that differ from glibc iconv"; }
};

}  // namespace

TEST(CodePages, TheFixtureHoldsGlibcsWholeTables) {
  const Fixture& f = fixture();
  ASSERT_TRUE(f.read) << "no fixture: " << TARVO_CODEPAGE_FIXTURE;
  // Every single byte of both pages, and every GBK pair that starts above ASCII.
  EXPECT_EQ(f.decoded.size(), 256u + 128u * 256u + 256u);
  EXPECT_GT(f.encoded.at(CodePage::Gbk).size(), 21000u);
  EXPECT_GT(f.encoded.at(CodePage::Windows1252).size(), 250u);
  EXPECT_FALSE(f.malformed.empty());
}

TEST(CodePages, EveryByteAndPairDecodesAsGlibcDecodesIt) {
  const Fixture& f = fixture();
  ASSERT_TRUE(f.read);
  Differences d;
  for (const Entry& e : f.decoded) {
    const std::string got = marked(tarvo::platform::fromCodePage, e.page, e.input);
    if (got != e.result) d.add(std::string(nameOf(e.page)) + " " + hexOf(e.input) + ": " + got + ", glibc " + e.result);
  }
}

TEST(CodePages, EveryCharacterEncodesOrIsRefusedAsGlibcDoes) {
  const Fixture& f = fixture();
  ASSERT_TRUE(f.read);
  Differences d;
  for (const CodePage page : {CodePage::Gbk, CodePage::Windows1252}) {
    const std::map<char32_t, std::string>& forms = f.encoded.at(page);
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const auto it = forms.find(c);
      const std::string want = it == forms.end() ? std::string(utf8(c).size(), '!') : it->second;
      const std::string got = marked(tarvo::platform::toCodePage, page, utf8(c));
      if (got != want) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
        d.add(std::string(nameOf(page)) + " " + name + ": " + got + ", glibc " + want);
      }
    }
  }
}

TEST(CodePages, BytesThatAreNoUtf8AreRefusedAsGlibcRefusesThem) {
  const Fixture& f = fixture();
  ASSERT_TRUE(f.read);
  Differences d;
  for (const Entry& e : f.malformed) {
    const std::string got = marked(tarvo::platform::toCodePage, e.page, e.input);
    if (got != e.result) d.add(std::string(nameOf(e.page)) + " " + hexOf(e.input) + ": " + got + ", glibc " + e.result);
  }
}

TEST(CodePages, AConversionGivenUpGivesNothing) {
  const auto giveUp = [](std::string&, std::string_view) { return size_t{0}; };
  EXPECT_EQ(tarvo::platform::toCodePage(CodePage::Gbk, "\xE8\xAE\xB0\xE5\xBD\x95", giveUp),
            std::string("\xBC\xC7\xC2\xBC"));
  EXPECT_FALSE(tarvo::platform::toCodePage(CodePage::Gbk, "a\xF0\x9F\x9A\x8C", giveUp));
  EXPECT_FALSE(tarvo::platform::toCodePage(CodePage::Windows1252, "A\xE8\xAE\xB0", giveUp));
  EXPECT_FALSE(tarvo::platform::fromCodePage(CodePage::Gbk, "\xBC\xC7\xFF", giveUp));
  EXPECT_EQ(tarvo::platform::fromCodePage(CodePage::Windows1252, "A\xF1o", giveUp), std::string("A\xC3\xB1o"));
}
