#pragma once
// The 36-byte counting record of reply 17, the names of its type codes, and
// the count and position rules both record writers share.
#include <cstddef>
#include <cstdint>

#include "link/Bytes.h"

namespace tarvo {

struct CountRecord {
  static constexpr size_t SIZE = 36;
  int32_t id = 0;
  int8_t type = 0;
  int8_t year = 0;  // minus 2000
  int8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char validity = 0;  // 'A': the position is reliable
  int32_t inCount = 0;
  int32_t outCount = 0;
  float latitude = 0;   // ddmm.mmmm
  float longitude = 0;  // dddmm.mmmm
  float speed = 0;      // km/h
  char latitudeHemisphere = 0;
  char longitudeHemisphere = 0;

  // Fields beyond the bytes given read as zero.
  static CountRecord decode(ByteView b);
  Bytes encode() const;  // 36 bytes, reserved ones zero (the simulator's log)

  int fullYear() const { return 2000 + year; }
  bool reliable() const { return validity == 'A'; }
  double latitudeDegrees() const;
  double longitudeDegrees() const;
};

// The record at index i of a reply payload (offset 36 i).
inline CountRecord recordAt(ByteView payload, size_t i) {
  if (i > payload.size / CountRecord::SIZE) return {};
  return CountRecord::decode(ByteView(payload.data + i * CountRecord::SIZE, payload.size - i * CountRecord::SIZE));
}

// How many of the `recordNum` records announced by reply 27 lie whole in the payload.
// A negative count reads as none.
size_t wholeRecords(ByteView payload, int32_t recordNum);

// Types 19 and 35 carry two unsigned 16-bit counts in each 32-bit count.
inline uint16_t highHalf(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16); }
inline uint16_t lowHalf(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu); }

constexpr int RECORD_STATION_STAT = 19;
constexpr int RECORD_STATION_STAT_PAIRED = 35;

// How a record's counts are to be read.
enum class CountKind { Single, FrontBack, Paired };
// `func` is the Func setting: 1 splits station statistics (type 19) into front and back door.
CountKind countKind(int type, int func);

// What each type code means, in the current language: the spreadsheet label and
// the text file's type word. The two differ on purpose in places.
class RecordTypeTable {
 public:
  static constexpr int TYPE_COUNT = 38;  // codes 0 to 37; 28 is not used
  // False for 28 and for every code outside 0 to 37.
  static bool known(int type);
  // Null for an unknown type.
  static const char* label(int type);
  static const char* word(int type);
  // The two text-file words of a station statistic split into front and back door.
  static const char* frontWord();
  static const char* backWord();
  // All three languages: 0 Spanish, 1 Chinese, 2 English.
  static const char* label(int type, int language);
  static const char* word(int type, int language);
  static const char* frontWord(int language);
  static const char* backWord(int language);
};

}  // namespace tarvo
