// The live state: device information, heartbeat, clock, doors and counters, GPS, record count.
#include <cmath>

#include "devsim/SimDevice.h"

namespace tarvo::sim {

namespace {

using Out = std::vector<Reply>;

// Doors open and close on a fixed rhythm; people get on and off while a door is open.
void advanceDoors(SimDevice& d, uint8_t& bits) {
  // State moves only when this is called, so the counts depend on how often a client asks as well
  // as on time and seed.
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - d.started).count();
  bits = 0;
  for (int door = 0; door < 4; ++door) {
    // Periods are 8, 11, 14 and 17 s, with the door open for the first 40 percent. Door 0 at t = 9
    // s: 9 mod 8 = 1, below 3.2, so it is open.
    double period = 8.0 + 3.0 * door;
    bool open = std::fmod(t + 2.0 * door, period) < period * 0.4;
    if (open) bits |= static_cast<uint8_t>(1u << door);
    // An open door has a one in four chance per call of counting one person, on or off with equal
    // odds. The 16-bit counters wrap from 65535 to 0.
    if (open && std::uniform_int_distribution<int>(0, 3)(d.rng) == 0) {
      if (std::uniform_int_distribution<int>(0, 1)(d.rng))
        ++d.getOn[door];
      else
        ++d.getOff[door];
    }
  }
}

// A route through Shenzhen: ddmm.mmmm values moving with time.
GpsFix gpsNow(const SimDevice& d) {
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - d.started).count();
  GpsFix g;
  g.latHemisphere = 'N';
  g.lngHemisphere = 'E';
  // The minutes swing between 34.2178 and 34.9178, so the degrees stay at 22.
  g.latitude = 2234.5678 + 0.35 * std::sin(t / 60.0);
  g.longitude = 11358.1234 + 0.02 * t;
  // Stays between 20 and 40.
  g.speed = 30.0 + 10.0 * std::sin(t / 15.0);
  return g;
}

}  // namespace

// The handlers touch the device without locking, because they run with its mutex already held.
void installStatusHandlers(SimDevice::HandlerTable& t) {
  t[CMD_DEVICE_INFO] = [](SimDevice& d, const PacketHeader&, ByteView, Out& out) {
    DeviceInfoBlock info;
    info.firmwareVersion = d.options.firmware;
    out.push_back({d.reply(CMD_DEVICE_INFO, info.encode())});
    return LinkAction{};
  };
  t[CMD_HEARTBEAT] = [](SimDevice& d, const PacketHeader&, ByteView, Out& out) {
    out.push_back({d.reply(CMD_HEARTBEAT)});
    return LinkAction{};
  };
  t[CMD_GET_CLOCK] = [](SimDevice& d, const PacketHeader&, ByteView, Out& out) {
    out.push_back({d.reply(CMD_GET_CLOCK, d.clockNow().encode())});
    return LinkAction{};
  };
  // Sends no reply; a client sees the effect by reading the clock.
  t[CMD_SET_CLOCK] = [](SimDevice& d, const PacketHeader&, ByteView p, Out&) {
    DeviceClock c = DeviceClock::decode(p);
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // Lets mktime decide on daylight saving, as the fields are taken as the host's local time.
    tm.tm_isdst = -1;
    std::time_t tt = std::mktime(&tm);
    // A time mktime cannot represent leaves the clock running as before.
    if (tt != static_cast<std::time_t>(-1)) {
      d.clockBase = std::chrono::system_clock::from_time_t(tt);
      // Set together with clockBase, since the clock is that base plus the time elapsed from here.
      d.clockSetAt = std::chrono::steady_clock::now();
    }
    return LinkAction{};
  };
  t[CMD_DOOR_STATUS] = [](SimDevice& d, const PacketHeader&, ByteView, Out& out) {
    DoorStatus s;
    // Comes before the copy below, so a person counted by this request is already in its reply.
    advanceDoors(d, s.doorBits);
    for (int i = 0; i < 4; ++i) {
      s.getOn[i] = d.getOn[i];
      s.getOff[i] = d.getOff[i];
    }
    Bytes p = s.encode();
    Bytes r = d.checkedReply(CMD_DOOR_STATUS, p);
    // Overwrites the whole-packet checksum at bytes 24 to 27 with one over the payload alone. The
    // payload itself stays intact, so only a client that checks the sum notices.
    if (d.takeFault(Fault::BadChecksum)) {
      uint32_t c = payloadChecksum(p.data(), p.size());
      std::memcpy(r.data() + 24, &c, 4);
    }
    out.push_back({r});
    return LinkAction{};
  };
  // Also without a reply. Door positions are unaffected, as they follow from time alone.
  t[CMD_RESET_COUNTER] = [](SimDevice& d, const PacketHeader&, ByteView, Out&) {
    for (int i = 0; i < 4; ++i) d.getOn[i] = d.getOff[i] = 0;
    return LinkAction{};
  };
  t[CMD_STATUS_VALUE] = [](SimDevice& d, const PacketHeader&, ByteView, Out& out) {
    Bytes p(4);
    put<int32_t>(p, 0, 1);
    out.push_back({d.reply(CMD_STATUS_VALUE, p)});
    return LinkAction{};
  };
  t[CMD_RECORD_COUNT] = [](SimDevice& d, const PacketHeader&, ByteView, Out& out) {
    Bytes p(4);
    put<int32_t>(p, 0, d.recordCount);
    out.push_back({d.reply(CMD_RECORD_COUNT, p)});
    return LinkAction{};
  };
  t[CMD_GPS] = [](SimDevice& d, const PacketHeader&, ByteView, Out& out) {
    Bytes p = gpsNow(d).encode();
    Bytes r = d.checkedReply(CMD_GPS, p);
    // Draws on the same triggers as the door reply: armed once, the fault hits whichever of the
    // two is asked for first.
    if (d.takeFault(Fault::BadChecksum)) {
      uint32_t c = payloadChecksum(p.data(), p.size());
      std::memcpy(r.data() + 24, &c, 4);
    }
    out.push_back({r});
    return LinkAction{};
  };
}

}  // namespace tarvo::sim
