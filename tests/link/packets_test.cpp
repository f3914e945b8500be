#include <gtest/gtest.h>
#include <cmath>
#include <limits>

#include <cstring>
#include <deque>

#include "link/DeviceRecords.h"
#include "link/PacketHeader.h"
#include "link/PacketReader.h"

using namespace tarvo;

namespace {

Bytes hex(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

}  // namespace

// The header is 32 bytes: four of magic, then the code as a little-endian 32-bit number. Without a
// payload the length and checksum are zero, and the marks stay zero because they were left unset.
TEST(PacketHeader, HeartbeatIsMagicCodeAndZeros) {
  PacketHeader h;
  h.code = CMD_HEARTBEAT;
  Bytes wire = encodePacket(h);
  Bytes expected = hex({0x68, 0xCA, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00});
  expected.resize(32, 0);
  EXPECT_EQ(wire, expected);
}

TEST(PacketHeader, FieldsAtTheirOffsets) {
  PacketHeader h;
  h.code = CMD_CHANNEL_PICTURE;
  h.channel = 1;
  h.block = -32768;
  h.requestMark = REQUEST_MARK;
  h.endMark = END_MARK;
  Bytes payload = hex({1});
  Bytes wire = encodePacket(h, payload);
  ASSERT_EQ(wire.size(), 33u);
  EXPECT_EQ(wire[8], 1);  // length
  EXPECT_EQ(wire[12], 1);
  EXPECT_EQ(wire[14], 0x00);
  EXPECT_EQ(wire[15], 0x80);
  EXPECT_EQ(wire[16], 0x0A);
  EXPECT_EQ(wire[17], 0x0A);
  EXPECT_EQ(wire[20], 0x0A);
  EXPECT_EQ(wire[21], 0x0D);
  PacketHeader back = PacketHeader::decode(wire);
  EXPECT_EQ(back.block, -32768);
  EXPECT_EQ(back.channel, 1);
}

struct ChecksumCase {
  Bytes payload;
  Bytes wire;
};

TEST(Checksum, ClientRuleOverPayloadOnly) {
  const ChecksumCase cases[] = {
      {{}, hex({0, 0, 0, 0})},
      {hex({0x01, 0x02, 0xFF}), hex({0xFE, 0xFF, 0xFF, 0xFF})},
      {hex({0x80}), hex({0x80, 0x00, 0x00, 0x00})},
  };
  for (const auto& c : cases) {
    PacketHeader h;
    h.code = CMD_SET_CLOCK;
    Bytes wire = encodePacket(h, c.payload);
    EXPECT_EQ(Bytes(wire.begin() + 24, wire.begin() + 28), c.wire);
  }
}

TEST(Checksum, DeviceRepliesSixAndFortyOneCoverTheWholePacket) {
  DoorStatus d;
  d.getOn[0] = 300;
  d.doorBits = 0b0101;
  Bytes payload = d.encode();
  PacketHeader h;
  h.code = CMD_DOOR_STATUS;
  // encodeRaw writes the header as it is given, whereas encodePacket works out length and checksum
  // itself, so the length has to be set by hand here.
  h.length = static_cast<uint32_t>(payload.size());

  // Payload-only checksum, as the client would compute it: rejected.
  h.checksum = payloadChecksum(payload.data(), payload.size());
  Bytes wrong = encodeRaw(h, payload);
  EXPECT_EQ(verifyPacketChecksum(wrong.data(), wrong.size()), 0);

  // Sum over header (checksum word zero) and payload: accepted. Computed here by hand.
  int32_t sum = 0;
  PacketHeader z = h;
  // The checksum word lies inside the range being summed, so it must be zero while the sum is
  // taken; the negated sum then goes in its place.
  z.checksum = 0;
  Bytes zeroed = encodeRaw(z, payload);
  for (uint8_t b : zeroed) sum += static_cast<int8_t>(b);
  h.checksum = static_cast<uint32_t>(-sum);
  Bytes right = encodeRaw(h, payload);
  EXPECT_EQ(verifyPacketChecksum(right.data(), right.size()), 1);
  EXPECT_EQ(verifyPacketChecksum(right.data(), 10), 0);
}

// A byte source that hands out the stream in the pieces given.
struct PieceSource {
  std::deque<Bytes> pieces;
  // Gives out at most one piece per call, even when more is wanted. What is left of a larger piece
  // stays at the front for the next call. An empty piece would return 0 and look like the end of
  // the stream, so pieces must hold at least one byte.
  long read(uint8_t* buf, size_t want) {
    if (pieces.empty()) return 0;
    Bytes& p = pieces.front();
    size_t n = std::min(want, p.size());
    std::memcpy(buf, p.data(), n);
    p.erase(p.begin(), p.begin() + static_cast<long>(n));
    if (p.empty()) pieces.pop_front();
    return static_cast<long>(n);
  }
};

Bytes packet(uint32_t code, Bytes payload) {
  PacketHeader h;
  h.code = code;
  h.length = static_cast<uint32_t>(payload.size());
  return encodeRaw(h, payload);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::pair<uint32_t, Bytes>> readAll(PieceSource& src, PacketReader::Result* last = nullptr) {
  PacketReader r([&](uint8_t* b, size_t n) { return src.read(b, n); });
  std::vector<std::pair<uint32_t, Bytes>> got;
  PacketReader::Result res;
  // Payloads are copied out because the reader's view points into a buffer that later packets
  // reuse.
  while ((res = r.next()) == PacketReader::Result::Packet)
    got.emplace_back(r.header().code, Bytes(r.payload().data, r.payload().data + r.payload().size));
  if (last) *last = res;
  return got;
}

TEST(PacketReader, ReadsWholePacketsWhateverThePieces) {
  Bytes a = packet(CMD_GET_CLOCK, Bytes(28, 7));
  Bytes b = packet(CMD_RECORD_COUNT, hex({5, 0, 0, 0}));
  Bytes stream = concat({a, b});
  std::vector<std::vector<size_t>> splits = {
      {},            // both in one piece
      {20},          // header in two pieces
      {32, 40, 50},  // payload in several
      {static_cast<size_t>(a.size())},
  };
  for (auto& cuts : splits) {
    PieceSource src;
    size_t at = 0;
    for (size_t c : cuts) {
      src.pieces.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(c));
      at = c;
    }
    src.pieces.emplace_back(stream.begin() + static_cast<long>(at), stream.end());
    auto got = readAll(src);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, 4u);
    EXPECT_EQ(got[0].second, Bytes(28, 7));
    EXPECT_EQ(got[1].first, 27u);
    EXPECT_EQ(got[1].second, hex({5, 0, 0, 0}));
  }
  PieceSource bytewise;  // one byte at a time
  for (uint8_t x : stream) bytewise.pieces.push_back({x});
  EXPECT_EQ(readAll(bytewise).size(), 2u);
}

// What arrives together is taken in one read, and a large payload goes straight into its buffer
// instead of through the small one.
TEST(PacketReader, PacketsThatArriveTogetherTakeOneRead) {
  Bytes stream = concat(
      {packet(CMD_OVERLAY_FRAME, Bytes(16384, 5)), packet(CMD_FRAME_CYCLE, {}), packet(CMD_GET_CLOCK, Bytes(28, 6))});
  const size_t smallEnd = stream.size();
  stream = concat({stream, packet(CMD_RECORDS, Bytes(300000, 7))});
  size_t at = 0, reads = 0, largestAsk = 0;
  PacketReader r([&](uint8_t* b, size_t n) {
    ++reads;
    largestAsk = std::max(largestAsk, n);
    n = std::min(n, (at < smallEnd ? smallEnd : stream.size()) - at);  // the large packet comes later
    std::memcpy(b, stream.data() + at, n);
    at += n;
    return static_cast<long>(n);
  });
  for (uint32_t code : {51u, 254u, 4u}) {
    ASSERT_EQ(r.next(), PacketReader::Result::Packet);
    EXPECT_EQ(r.header().code, code);
  }
  EXPECT_EQ(r.payload().u8(27), 6);
  EXPECT_EQ(reads, 1u);
  ASSERT_EQ(r.next(), PacketReader::Result::Packet);
  EXPECT_EQ(r.payload().size, 300000u);
  EXPECT_EQ(r.payload().u8(299999), 7);
  EXPECT_GE(largestAsk, 64u * 1024u);
}

TEST(PacketReader, UnknownCodesAreReadWhole) {
  PieceSource src;
  for (uint32_t code : {0u, 3u, 5u, 7u, 300u}) src.pieces.push_back(packet(code, Bytes(code % 9 + 1, 0xAA)));
  src.pieces.push_back(packet(CMD_RECORD_COUNT, hex({1, 0, 0, 0})));
  auto got = readAll(src);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[5].first, 27u);
}

TEST(PacketReader, StopsOnWrongMagicHugeLengthAndShortPayload) {
  Bytes bad = packet(CMD_GET_CLOCK, {});
  bad[0] = 0x69;
  PacketReader::Result res;
  PieceSource s1;
  s1.pieces.push_back(bad);
  EXPECT_TRUE(readAll(s1, &res).empty());
  EXPECT_EQ(res, PacketReader::Result::BadMagic);

  PacketHeader h;
  h.code = CMD_RECORDS;
  h.length = MAX_REPLY_PAYLOAD + 1;
  PieceSource s2;
  s2.pieces.push_back(encodeRaw(h));
  PacketReader r2([&](uint8_t* b, size_t n) { return s2.read(b, n); });
  EXPECT_EQ(r2.next(), PacketReader::Result::TooLong);
  EXPECT_EQ(r2.capacity(), 0u);  // nothing was allocated for it

  Bytes cut = packet(CMD_GET_CLOCK, Bytes(28, 1));
  cut.resize(40);
  PieceSource s3;
  s3.pieces.push_back(cut);
  EXPECT_TRUE(readAll(s3, &res).empty());
  EXPECT_EQ(res, PacketReader::Result::ReadFailed);
}

TEST(PacketReader, GivesALargeBufferBackOnceItsPacketIsHandled) {
  struct Case {
    const char* name;
    size_t large;
  };
  // A picture's worth, and the 174,762-record reply of a full download.
  const Case cases[] = {{"picture", 311040}, {"full record log", 174762u * 36u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream = concat({packet(CMD_CHANNEL_PICTURE, Bytes(900, 1)), packet(CMD_RECORDS, Bytes(c.large, 2)),
                           packet(CMD_GET_CLOCK, Bytes(28, 3)), packet(CMD_HEARTBEAT, Bytes(20, 4))});
    size_t at = 0;
    PacketReader r([&](uint8_t* b, size_t n) {
      n = std::min(n, stream.size() - at);
      std::memcpy(b, stream.data() + at, n);
      at += n;
      return static_cast<long>(n);
    });
    ASSERT_EQ(r.next(), PacketReader::Result::Packet);
    const size_t small = r.capacity();
    EXPECT_LE(small, PacketReader::KEEP_PAYLOAD_CAPACITY);
    ASSERT_EQ(r.next(), PacketReader::Result::Packet);
    EXPECT_EQ(r.payload().size, c.large);
    EXPECT_EQ(r.capacity(), c.large);  // what was announced, not the next power of two
    ASSERT_EQ(r.next(), PacketReader::Result::Packet);
    EXPECT_EQ(r.header().code, CMD_GET_CLOCK);
    EXPECT_EQ(r.payload().u8(27), 3);
    EXPECT_LE(r.capacity(), PacketReader::KEEP_PAYLOAD_CAPACITY);
    // The small buffer is kept for the common case.
    const uint8_t* kept = r.payload().data;
    ASSERT_EQ(r.next(), PacketReader::Result::Packet);
    EXPECT_EQ(r.payload().data, kept);
  }
}

// A handler may take the buffer of a full record log with it: the very bytes read, no copy, and the
// reader goes on with a fresh buffer for the packets after it.
TEST(PacketReader, HandsItsPayloadBufferOver) {
  const size_t large = 174762u * 36u;
  Bytes stream = concat({packet(CMD_RECORDS, Bytes(large, 2)), packet(CMD_GET_CLOCK, Bytes(28, 3))});
  PieceSource src{{stream}};
  PacketReader r([&](uint8_t* b, size_t n) { return src.read(b, n); });
  ASSERT_EQ(r.next(), PacketReader::Result::Packet);
  const uint8_t* read = r.payload().data;
  Bytes taken = r.takePayload();
  EXPECT_EQ(taken.size(), large);
  EXPECT_EQ(taken.data(), read);
  EXPECT_EQ(taken[large - 1], 2);
  EXPECT_EQ(r.payload().size, 0u);
  EXPECT_EQ(r.capacity(), 0u);
  EXPECT_EQ(r.header().length, large);  // the header the handler sees stays as it came
  ASSERT_EQ(r.next(), PacketReader::Result::Packet);
  EXPECT_EQ(r.header().code, CMD_GET_CLOCK);
  ASSERT_EQ(r.payload().size, 28u);
  EXPECT_EQ(r.payload().u8(27), 3);
}

// A device announcing the largest payload and sending little of it gets no buffer of that size.
TEST(PacketReader, ALengthAnnouncedButNotSentIsNotAllocated) {
  PacketHeader h;
  h.code = CMD_RECORDS;
  h.length = MAX_REPLY_PAYLOAD;
  Bytes stream = encodeRaw(h);
  stream.resize(stream.size() + 100000, 7);
  PieceSource s;
  s.pieces.push_back(stream);
  PacketReader r([&](uint8_t* b, size_t n) { return s.read(b, n); });
  EXPECT_EQ(r.next(), PacketReader::Result::ReadFailed);
  EXPECT_LE(r.capacity(), 2 * 100000u);
}

namespace {

// Bytes that arrive at given moments of a clock the test owns; a read waits for the next arrival.
struct TimedSource {
  struct Arrival {
    int64_t atMs;
    Bytes bytes;
    size_t taken = 0;
  };
  std::deque<Arrival> arrivals;
  int64_t now = 0;
  // `stream` from `fromMs` on: `first` bytes at once, then `chunk` bytes every `gapMs`.
  void add(const Bytes& stream, int64_t fromMs, size_t first, size_t chunk, int gapMs) {
    size_t at = 0;
    int64_t t = fromMs;
    for (size_t n = first; at < stream.size(); n = chunk, t += gapMs) {
      n = std::min(n, stream.size() - at);
      const auto from = stream.begin() + static_cast<long>(at);
      arrivals.push_back({t, Bytes(from, from + static_cast<long>(n))});
      at += n;
    }
  }
  long read(uint8_t* buf, size_t want) {
    if (arrivals.empty()) return 0;
    Arrival& a = arrivals.front();
    now = std::max(now, a.atMs);
    size_t n = std::min(want, a.bytes.size() - a.taken);
    std::memcpy(buf, a.bytes.data() + a.taken, n);
    a.taken += n;
    if (a.taken == a.bytes.size()) arrivals.pop_front();
    return static_cast<long>(n);
  }
};

const PacketPace kFloor{1024, 10000};  // the program's own floor

}  // namespace

TEST(PacketPace, APacketBelowOneKibASecondOverTenSecondsIsGivenUp) {
  struct Case {
    const char* name;
    size_t payload, first, chunk;
    int gapMs;
    PacketReader::Result want;
  };
  using R = PacketReader::Result;
  constexpr size_t MiB = 1024 * 1024;
  const Case cases[] = {
      {"a byte a second", 100, 1, 1, 1000, R::TooSlow},
      {"1000 bytes a second, just under the floor", 64 * 1024, 1000, 1000, 1000, R::TooSlow},
      {"20 KiB at once, then a byte a second", 64 * 1024, 20 * 1024, 1, 1000, R::TooSlow},
      {"1100 bytes a second, just over the floor", 64 * 1024, 1100, 1100, 1000, R::Packet},
      {"a small packet a byte every 60 ms: whole inside one window", 100, 1, 1, 60, R::Packet},
      {"6 MiB on a slow mobile link, 1 KiB bursts five a second", 6 * MiB, 1024, 1024, 200, R::Packet},
      {"6 MiB at loopback speed", 6 * MiB, 64 * 1024, 64 * 1024, 1, R::Packet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimedSource src;
    src.add(packet(CMD_RECORDS, Bytes(c.payload, 0x5A)), 0, c.first, c.chunk, c.gapMs);
    PacketReader r([&](uint8_t* b, size_t n) { return src.read(b, n); }, kFloor, [&] { return src.now; });
    ASSERT_EQ(r.next(), c.want);
    if (c.want == R::Packet) {
      EXPECT_EQ(r.payload().size, c.payload);
      continue;
    }
    // Given up at the end of the first window, not when the packet would have been complete.
    EXPECT_GE(src.now, kFloor.windowMs);
    EXPECT_LE(src.now, kFloor.windowMs + c.gapMs);
    // Without a floor (the simulator's own reader) the same bytes are read whole.
    TimedSource again;
    again.add(packet(CMD_RECORDS, Bytes(c.payload, 0x5A)), 0, c.first, c.chunk, c.gapMs);
    PacketReader unpaced([&](uint8_t* b, size_t n) { return again.read(b, n); });
    EXPECT_EQ(unpaced.next(), R::Packet);
  }
}

// Time spent handling a packet, or waiting for the next one to begin, is not the device's.
TEST(PacketPace, OnlyTheTimeAPacketIsBeingReadCounts) {
  const Bytes a = packet(CMD_GET_CLOCK, Bytes(10, 1)), b = packet(CMD_RECORDS, Bytes(64 * 1024, 2)),
              c = packet(CMD_DOOR_STATUS, Bytes(40, 3));
  TimedSource src;
  // A's read brings the first bytes of B along; the rest of B comes only once A was handled.
  src.arrivals.push_back({0, concat({a, Bytes(b.begin(), b.begin() + 10)})});
  src.add(Bytes(b.begin() + 10, b.end()), 60000, 1024, 1024, 100);
  PacketReader r([&](uint8_t* bytes, size_t n) { return src.read(bytes, n); }, kFloor, [&] { return src.now; });
  ASSERT_EQ(r.next(), PacketReader::Result::Packet);
  EXPECT_EQ(r.header().code, CMD_GET_CLOCK);
  src.now += 60000;  // a message box the handler of A kept open for a minute
  ASSERT_EQ(r.next(), PacketReader::Result::Packet);
  EXPECT_EQ(r.header().code, CMD_RECORDS);
  // C begins a second after B ended and comes at once.
  src.add(c, src.now + 1000, c.size(), 1, 1);
  ASSERT_EQ(r.next(), PacketReader::Result::Packet);
  EXPECT_EQ(r.header().code, CMD_DOOR_STATUS);
}

TEST(DeviceRecords, DecodeAtOffsetsAndShortPayloadsReadZero) {
  Bytes clock(28, 0);
  int32_t v[7] = {2026, 3, 7, 5, 9, 5, 0};
  std::memcpy(clock.data(), v, 28);
  DeviceClock c = DeviceClock::decode(clock);
  EXPECT_EQ(c, (DeviceClock{2026, 3, 7, 5, 9, 5, 0}));
  DeviceClock shortClock = DeviceClock::decode(ByteView(clock.data(), 10));
  EXPECT_EQ(shortClock.year, 2026);
  EXPECT_EQ(shortClock.month, 3);
  EXPECT_EQ(shortClock.day, 0);  // only two of its bytes arrived
  EXPECT_EQ(shortClock.second, 0);

  Bytes doors(29, 0);
  doors[4] = 0x2C;
  doors[5] = 0x01;  // door 1 on: 300
  doors[18] = 0xFF;
  doors[19] = 0xFF;  // door 4 off: 65535 (unsigned)
  doors[28] = 0b0101;
  DoorStatus d = DoorStatus::decode(doors);
  EXPECT_EQ(d.getOn[0], 300);
  EXPECT_EQ(d.getOff[3], 65535);
  EXPECT_TRUE(d.open(0));
  EXPECT_FALSE(d.open(1));
  EXPECT_TRUE(d.open(2));
  EXPECT_EQ(DoorStatus::decode(ByteView(doors.data(), 20)).doorBits, 0);

  Bytes info(1024, 0);
  std::memcpy(info.data() + 48, "V1.2\0junk", 9);
  EXPECT_EQ(DeviceInfoBlock::decode(info).firmwareVersion, "V1.2");
  Bytes unterminated(1030, 'x');
  EXPECT_EQ(DeviceInfoBlock::decode(unterminated).firmwareVersion.size(), 1024u - 48u);
}

TEST(ToDegrees, DegreesAndMinutes) {
  // The input is degrees times 100 plus minutes: 2234.5678 is 22 degrees and 34.5678 / 60 =
  // 0.576130. The sign covers both parts, so -959.5 gives -(9 + 59.5 / 60).
  EXPECT_NEAR(toDegrees(2234.5678), 22.576130, 5e-7);
  EXPECT_NEAR(toDegrees(11358.1234), 113.968723, 5e-7);
  EXPECT_NEAR(toDegrees(959.5), 9.991667, 5e-7);
  EXPECT_NEAR(toDegrees(-959.5), -9.991667, 5e-7);
  EXPECT_NEAR(toDegrees(120.25), 1.3375, 1e-9);
}

// What is no place stays no place; what is too large for an integer keeps its size and sign.
TEST(ToDegrees, NoPlaceAndBeyondAnIntegerKeepWhatTheyAre) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(toDegrees(nan)));
  EXPECT_FALSE(std::signbit(toDegrees(nan)));
  EXPECT_TRUE(std::isnan(toDegrees(-nan)));
  EXPECT_TRUE(std::signbit(toDegrees(-nan)));  // "%f" prints it as -nan, as it does a speed
  EXPECT_EQ(toDegrees(inf), inf);
  EXPECT_EQ(toDegrees(-inf), -inf);
  // 1e20 is a whole multiple of 100: exactly 1e18 degrees, no minutes.
  EXPECT_EQ(toDegrees(1e20), 1e18);
  EXPECT_EQ(toDegrees(-1e20), -1e18);
  struct Case {
    double value, degrees;  // the degrees rounded from the exact d + minutes / 60
  } const cases[] = {
      {100000002004087734272.0, 1000000020040877312.0},  // the float 1e20: 72 minutes
      {-300000000549775575777803994281145270272.0, -3000000005497756017508196500641939456.0},
      {9500000366310195200.0, 95000003663101952.0},
      {9.0e18, 9.0e16},  // the last value of the integer way
  };
  for (const Case& c : cases) EXPECT_EQ(toDegrees(c.value), c.degrees) << c.value;
  const double above = std::nextafter(9.0e18, inf);
  EXPECT_DOUBLE_EQ(toDegrees(above), above / 100);
}
