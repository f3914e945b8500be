/*
 * Checks how counting records are read from raw bytes and how their values are turned into text.
 * The byte-level tests build a Rec, lay it out with bytesOf or payloadOf and decode it again, so a
 * wrong offset shows as a wrong field. The name tests compare a table of expected labels and words
 * with RecordTypeTable, both by explicit language and through the global language id. The
 * formatting tests hold the hand-written number routines against snprintf, character for
 * character.
 */
#include <gtest/gtest.h>

#include <utility>

#include <cmath>

#include <limits>

#include <cstdio>
#include <random>

#include "../support/LanguageGuard.h"
#include "app/Texts.h"
#include "records/CountRecord.h"
#include "records/FastFormat.h"
#include "RecordBytes.h"

using namespace tarvo;
using recordtest::Rec;

// Nearly every field gets a value unlike its neighbours', so two swapped offsets cannot pass
// unnoticed.
TEST(CountRecord, DecodesEveryFieldAtItsOffset) {
  Rec r;
  r.id = -123456;
  r.type = 35;
  r.year = 13;
  r.month = 12;
  r.day = 31;
  r.hour = 23;
  r.minute = 59;
  r.second = 58;
  r.validity = 'V';
  // Two counts share one integer: 5 in the high half and 3 in the low half make 0x00050003, or
  // 327683.
  r.in = recordtest::halves(5, 3);
  r.out = -2;
  r.lat = -959.5f;
  r.lon = 11358.125f;
  r.speed = 61.25f;
  r.latH = 'S';
  r.lonH = 0;
  CountRecord c = CountRecord::decode(recordtest::bytesOf(r));
  EXPECT_EQ(c.id, -123456);
  EXPECT_EQ(c.type, 35);
  // The year byte counts from 2000, so 13 gives 2013.
  EXPECT_EQ(c.fullYear(), 2013);
  EXPECT_EQ(c.month, 12);
  EXPECT_EQ(c.day, 31);
  EXPECT_EQ(c.hour, 23);
  EXPECT_EQ(c.minute, 59);
  EXPECT_EQ(c.second, 58);
  EXPECT_EQ(c.validity, 'V');
  EXPECT_FALSE(c.reliable());
  EXPECT_EQ(highHalf(c.inCount), 5);
  EXPECT_EQ(lowHalf(c.inCount), 3);
  EXPECT_EQ(c.outCount, -2);
  // Decoding leaves the coordinate as sent; the conversion to degrees is a separate call.
  EXPECT_EQ(c.latitude, -959.5f);
  EXPECT_EQ(c.longitude, 11358.125f);
  EXPECT_EQ(c.speed, 61.25f);
  EXPECT_EQ(c.latitudeHemisphere, 'S');
  EXPECT_EQ(c.longitudeHemisphere, 0);
}

TEST(CountRecord, ByteFieldsAreSigned) {
  Bytes b = recordtest::bytesOf(Rec{});
  b[4] = 0xFD;  // type -3
  b[5] = 0x80;  // year -128
  CountRecord c = CountRecord::decode(b);
  EXPECT_EQ(c.type, -3);
  // The signed byte is added to 2000: 2000 - 128 = 1872. Read as unsigned it would give 2128.
  EXPECT_EQ(c.fullYear(), 1872);
  EXPECT_FALSE(RecordTypeTable::known(c.type));
}

TEST(CountRecord, ShortBytesReadAsZeroAndNeverPastTheEnd) {
  Bytes full = recordtest::bytesOf(Rec{});
  // Only the first 14 bytes are there: inCount lies partly beyond them.
  Bytes cut(full.begin(), full.begin() + 14);
  CountRecord c = CountRecord::decode(ByteView(cut.data(), cut.size()));
  EXPECT_EQ(c.id, 1);
  EXPECT_EQ(c.validity, 'A');
  // Bytes 12 and 13 are present, but inCount needs 12 to 15. A partly present field reads as zero,
  // not as the half that came.
  EXPECT_EQ(c.inCount, 0);
  EXPECT_EQ(c.latitude, 0.0f);
  EXPECT_EQ(c.longitudeHemisphere, 0);
}

TEST(CountRecord, WholeRecordsNeverExceedsThePayload) {
  Bytes p = recordtest::payloadOf({Rec{}, Rec{}, Rec{}});
  // Three records are 108 bytes; 107 bytes hold only two whole ones.
  p.resize(p.size() - 1);  // the third record is cut short
  struct Case {
    // The announced number comes with the reply, so it may be negative or far too large. The
    // result is the smaller of that number and the whole records present, and zero for a negative
    // one.
    int32_t announced;
    size_t expected;
  } cases[] = {{0, 0}, {-4, 0}, {1, 1}, {2, 2}, {3, 2}, {1000000, 2}};
  for (auto c : cases) EXPECT_EQ(wholeRecords(p, c.announced), c.expected) << c.announced;
  EXPECT_EQ(wholeRecords(ByteView(), 5), 0u);
  // An index beyond the data decodes as an empty record.
  EXPECT_EQ(recordAt(p, 7).id, 0);
}

TEST(CountRecord, DegreesFromTheFloatWidenedToDouble) {
  // The value is degrees times 100 plus minutes: 959.5 is 9 degrees 59.5 minutes, 9 + 59.5 / 60 =
  // 9.991667, and 120.25 is 1 + 20.25 / 60 = 1.3375. A negative value mirrors the positive one, so
  // the split must round toward zero.
  struct Case {
    float value;
    const char* printed;
  } cases[] = {{959.5f, "9.991667"}, {120.25f, "1.337500"}, {-959.5f, "-9.991667"}, {0.0f, "0.000000"}};
  for (auto c : cases) {
    CountRecord r;
    r.latitude = c.value;
    r.longitude = c.value;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%f", r.latitudeDegrees());
    EXPECT_STREQ(buf, c.printed);
    std::snprintf(buf, sizeof buf, "%f", r.longitudeDegrees());
    EXPECT_STREQ(buf, c.printed);
  }
}

TEST(CountRecord, CountKindsByTypeAndFunc) {
  EXPECT_EQ(countKind(35, 0), CountKind::Paired);
  EXPECT_EQ(countKind(35, 1), CountKind::Paired);
  // Type 19 is split into front and back only when func is exactly 1; type 35 is paired whatever
  // func says.
  EXPECT_EQ(countKind(19, 1), CountKind::FrontBack);
  EXPECT_EQ(countKind(19, 0), CountKind::Single);
  EXPECT_EQ(countKind(19, 2), CountKind::Single);
  EXPECT_EQ(countKind(7, 1), CountKind::Single);
}

// Both arrays are indexed by language id: 0 Spanish, 1 Chinese, 2 English.
struct NameCase {
  int type;
  const char* label[3];
  const char* word[3];
};

// Rows where the two columns differ, double spaces, accents, and plain ones.
const NameCase kNames[] = {
    {0, {"Arranque del sistema", "系统启动", "System Startup"}, {"Arranque del sistema", "系统启动", "SystemStartUp"}},
    {3,
     {"Actualizar el sistema", "升级系统", "Update System"},
     {"Actualizacion de system", "升级系统", "UpdateSystem"}},
    {4, {"ACC OFF", "ACC关机", "ACC OFF"}, {"Actualizacion de Bksystem", "更新备份系统", "UpdateBkSystem"}},
    {12,
     {"Limpiar contador CH2", "清空通道2计数", "Clear Ch2 Counter"},
     {"Limpiar contador CH2", "清空通道2计数", "ClearCh2Counter"}},
    {19, {"Lugar Estadísticas", "站点统计", "Station Stat"}, {"Lugar Estadísticas", "站点统计", "Station Stat"}},
    {29,
     {"CH1 Video de pérdida", "通道1视频丢失", "CH1 Video Loss"},
     {"CH1 Video de pérdida", "通道1视频丢失", "CH1 Video loss"}},
    {30,
     {"CH2 Video de pérdida", "通道2视频丢失", "CH2  Video Loss"},
     {"CH2 Video de pérdida", "通道2视频丢失", "CH2 Video loss"}},
    {31,
     {"CH1 video de oclusión", "通道1视频遮挡", "CH1 Video Shelter"},
     {"CH1 Video de la oclusión", "通道1视频遮挡", "CH1 Video Shelter"}},
    {34,
     {"CH2 Deja de oclusión", "通道2停止遮挡", "CH2  Video Stop Shelter"},
     {"CH2 Video Deja de oclusión", "通道2视频停止遮挡", "CH2 Video Stop Shelter"}},
    {35, {"Lugar Estadísticas", "站点统计", "Station Stat"}, {"Lugar Estadísticas", "站点统计", "Station Stat"}},
    {37,
     {"CH2 Video de restauracion", "通道2视频恢复正常", "CH2  Video Resumed"},
     {"CH2 Video de restauracion", "通道2视频恢复正常", "CH2 Video Resumed"}},
};

TEST(RecordTypeTable, BothColumnsInAllThreeLanguages) {
  // The loop changes the global language; the guard puts it back for the tests that follow.
  const tarvo::testing::LanguageGuard language;
  for (const NameCase& c : kNames) {
    for (int lang = 0; lang < 3; ++lang) {
      EXPECT_STREQ(RecordTypeTable::label(c.type, lang), c.label[lang]) << c.type << " " << lang;
      EXPECT_STREQ(RecordTypeTable::word(c.type, lang), c.word[lang]) << c.type << " " << lang;
      setLanguageId(lang);
      // Without a language argument the lookup follows the global id set just above.
      EXPECT_STREQ(RecordTypeTable::label(c.type), c.label[lang]);
      EXPECT_STREQ(RecordTypeTable::word(c.type), c.word[lang]);
    }
  }
  setLanguageId(7);  // any other value is Chinese
  EXPECT_STREQ(RecordTypeTable::word(4), "更新备份系统");
  EXPECT_STREQ(RecordTypeTable::frontWord(), "前门站点统计");
  setLanguageId(0);
  EXPECT_STREQ(RecordTypeTable::backWord(), "Después Lugar Estadísticas");
}

TEST(RecordTypeTable, EveryCodeButTwentyEightHasBothNames) {
  // The range goes past both ends of a signed byte, so an index taken without a bounds check would
  // show up here.
  for (int t = -200; t < 200; ++t) {
    bool expected = t >= 0 && t <= 37 && t != 28;
    EXPECT_EQ(RecordTypeTable::known(t), expected) << t;
    for (int lang = 0; lang < 3; ++lang) {
      // An unknown code gives null, not an empty string, so callers must check before printing.
      EXPECT_EQ(RecordTypeTable::label(t, lang) != nullptr, expected) << t;
      EXPECT_EQ(RecordTypeTable::word(t, lang) != nullptr, expected) << t;
    }
  }
}

TEST(FastFormat, FixedMatchesPrintfEverywhere) {
  // A fixed seed, so a failing value turns up again in the next run.
  std::mt19937_64 rng(7);
  // The edges of six-decimal rounding: ties in the seventh decimal, a carry that runs through all
  // the nines, negative zero, the smallest subnormal, and sizes around and far above 1e15.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                0.0000005,
                                0.0000015,
                                0.0000025,
                                -0.0000005,
                                1e-300,
                                -1e-300,
                                4.9e-324,
                                999999.9999995,
                                1e15 - 1,
                                1e15,
                                -1e15,
                                1e300,
                                -3.4e38,
                                1.0 / 3,
                                9.991667,
                                2.5e-7,
                                123456789.1234565};
  for (int i = 0; i < 200000; ++i) {
    switch (i % 4) {
      case 0:
        values.push_back(std::bit_cast<double>(rng()));
        break;  // any bit pattern
      case 1:
        // The shift leaves 53 bits, which a double holds exactly; the exponent of -90 to 9 spreads
        // the values from tiny fractions to just under 2^62.
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 100) - 90));
        break;
      case 2:
        values.push_back(std::bit_cast<float>(static_cast<uint32_t>(rng())));
        break;  // any float
      default:
        // Millionths between -1000 and 1000, each moved by half a millionth, so the digits after
        // the sixth decimal lie close to a tie.
        values.push_back((static_cast<int64_t>(rng() % 2000000001) - 1000000000) / 1e6 + 5e-7);
        break;
    }
  }
  // The longest finite "%f" text has a sign, 309 digits, a point and six decimals, 317 characters
  // in all. The routines under test return the position after their last character and write no
  // terminator, so the caller adds it.
  char mine[400], theirs[400];
  for (double v : values) {
    if (!std::isfinite(v)) continue;  // below: Windows' C library prints these unlike glibc
    *fastfmt::putFixed6(mine, v) = '\0';
    std::snprintf(theirs, sizeof theirs, "%f", v);
    // ASSERT stops at the first mismatch instead of printing thousands; hexfloat shows the exact
    // value to try again.
    ASSERT_STREQ(mine, theirs) << std::hexfloat << v;
  }
  // The files carry glibc's spelling on every system, the sign of a NaN kept.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> words[] = {{nan, "nan"}, {-nan, "-nan"}, {inf, "inf"}, {-inf, "-inf"}};
  for (const auto& [v, word] : words) {
    *fastfmt::putFixed6(mine, v) = '\0';
    EXPECT_STREQ(mine, word);
  }
}

TEST(FastFormat, IntegersMatchPrintfWithWidths) {
  const int64_t values[] = {0, 1, -1, 7, -5, 99, 12345678, -1234567, 123456789, INT32_MIN, INT32_MAX, 65535, -65536};
  char mine[64], theirs[64];
  for (int64_t v : values) {
    // The width is a minimum that counts the minus sign, with zeros after it: -5 at width 4 is
    // "-005". A longer number is not cut.
    for (int width : {0, 2, 4, 8}) {
      *fastfmt::putInt(mine, v, width) = '\0';
      std::snprintf(theirs, sizeof theirs, "%0*lld", width, static_cast<long long>(v));
      EXPECT_STREQ(mine, theirs) << v << " " << width;
    }
  }
}
