// tarvo-devsim: simulated counting devices on loopback.
//   tarvo-devsim [--device ADDR:PORT]... [--seed N] [--fault NAME[:COUNT]]... [--state-file PATH]
//                [--records default|short|max|empty] [--random-faults SEED:PERIOD_MS]
//                [--link-rate BYTES/S] [--link-delay MS] [--mac MAC] [--device-id ID] [--records-file PATH]
// Without --device one device listens on 127.0.0.1:9011. A link option before the first --device
// is for every device; after a --device, for that device alone. --mac, --device-id and
// --records-file belong to the --device before them (to the one device when none is given).
// --random-faults arms one fault, chosen at random from a seeded sequence, on one device chosen the
// same way, every PERIOD_MS.
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devsim/SimServer.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Socket.h"

namespace {

// Set by the signal handler, which may run on any of the server's threads: a lock-free atomic, not a
// volatile sig_atomic_t, so the main loop's read is ordered with it.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");
void onStop() { g_stop.store(true); }

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: tarvo-devsim [--device ADDR:PORT]... [--seed N] [--fault NAME[:COUNT]]... "
               "[--state-file PATH] [--records default|short|max|empty] [--random-faults SEED:PERIOD_MS]\n"
               "                    [--link-rate BYTES/S] [--link-delay MS] [--mac MAC] [--device-id ID]\n"
               "                    [--records-file PATH]\n"
               "Without --device one device listens on 127.0.0.1:9011.\n"
               "  --link-rate BYTES/S    each direction of the link carries this many bytes a second (0 = loopback)\n"
               "  --link-delay MS        each direction of the link brings bytes this much later\n"
               "                         (a link option before the first --device is for every device,\n"
               "                         after a --device for that device alone)\n"
               "  --mac MAC              the MAC of the --device before it (00-1a-2b-3c-4d-5e)\n"
               "  --device-id ID         its Device ID (up to 31 bytes)\n"
               "  --records-file PATH    its record log: 36-byte records as reply 17 carries them\n"
               "  --fault NAME[:COUNT]   arm a fault COUNT times (default 1, 0 = every time) on every device\n"
               "  --random-faults SEED:PERIOD_MS  a seeded random fault on a random device every PERIOD_MS\n"
               "  --state-file PATH      what the devices received, rewritten every 200 ms\n"
               "faults:\n");
  for (const tarvo::sim::FaultInfo& f : tarvo::sim::faultCatalogue()) std::fprintf(to, "  %-20s %s\n", f.name, f.what);
}
void usage() { usage(stderr); }

// What the options say of one device.
struct DeviceChoice {
  std::string address = "127.0.0.1";
  uint16_t port = 9011;
  std::string mac, deviceId, recordsFile;
  bool identity = false;
  std::vector<tarvo::CountRecord> log;  // read from recordsFile
  // A link value left out is the one given for every device.
  std::optional<uint64_t> linkRate;
  std::optional<int> linkDelayMs;
};

// A log file of whole records, no larger than the largest reply; nullopt for anything else.
std::optional<std::vector<tarvo::CountRecord>> readRecordsFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  constexpr size_t MOST = 174762 * tarvo::CountRecord::SIZE;
  std::string bytes;
  bytes.resize(MOST + 1);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.size() > MOST || bytes.size() % tarvo::CountRecord::SIZE) return std::nullopt;
  std::vector<tarvo::CountRecord> log;
  for (size_t i = 0; i < bytes.size(); i += tarvo::CountRecord::SIZE)
    log.push_back(tarvo::CountRecord::decode(
        tarvo::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()) + i, tarvo::CountRecord::SIZE)));
  return log;
}

// A wrong option: a line saying what is wrong, the usage, exit status 2.
[[noreturn]] __attribute__((format(printf, 1, 2))) void badOption(const char* format, ...) {
  std::fputs("tarvo-devsim: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  usage();
  std::exit(2);
}

// Decimal digits only (no sign, no spaces, nothing after them) and at most `max`.
bool parseNumber(const std::string& text, unsigned long long max, unsigned long long& out) {
  if (text.empty() || text.size() > 20) return false;
  unsigned long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    unsigned d = static_cast<unsigned>(c - '0');
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

unsigned long long numberOf(const char* option, const char* what, const std::string& text, unsigned long long min,
                            unsigned long long max) {
  unsigned long long v = 0;
  if (!parseNumber(text, max, v) || v < min)
    badOption("%s: %s \"%s\" is not a whole number from %llu to %llu", option, what, text.c_str(), min, max);
  return v;
}

// A MAC as 00-1a-2b-3c-4d-5e (or with colons).
bool validMac(const std::string& t) {
  if (t.size() != 17) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (i % 3 == 2) {
      if (c != '-' && c != ':') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

std::string hex(const tarvo::Bytes& b) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(b.size() * 2);
  for (uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

// FNV-1a 64: enough to tell whether an upload arrived byte for byte, without dumping megabytes.
uint64_t fnv1a(const tarvo::Bytes& b) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

// A readable dump of what each device received, for end-to-end checks. One fact per line:
//   device I code C count N             requests received per command code
//   device I last C HEX                 payload of the last Set of the network (12) or parameter (14) record
//   device I network-sets N / param-sets N / uploads N
//   device I last-upload CODE SIZE FNV  the last finished system or script upload
//   device I test C HEX                 each test command, in order
bool writeState(const std::string& path, const std::vector<std::shared_ptr<tarvo::sim::SimDevice>>& devices) {
  using tarvo::sim::SimDevice;
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc | std::ios::binary);  // "\n" on Windows too
    if (!out) return false;
    for (size_t i = 0; i < devices.size(); ++i) {
      SimDevice& d = *devices[i];
      for (auto& [code, n] : d.requestCounts()) out << "device " << i << " code " << code << " count " << n << "\n";
      std::map<uint32_t, tarvo::Bytes> lastSet;
      for (const SimDevice::Received& r : d.received())
        if (r.code == tarvo::CMD_SET_NETWORK || r.code == tarvo::CMD_SET_PARAMS) lastSet[r.code] = r.payload;
      for (auto& [code, payload] : lastSet) out << "device " << i << " last " << code << " " << hex(payload) << "\n";
      std::lock_guard<std::mutex> lock(d.mutex);
      out << "device " << i << " network-sets " << d.settings.networkSets << "\n";
      out << "device " << i << " param-sets " << d.settings.paramSets << "\n";
      out << "device " << i << " uploads " << d.maintenance.uploadsFinished << "\n";
      if (d.maintenance.uploadsFinished > 0)
        out << "device " << i << " last-upload " << d.maintenance.lastUploadCode << " "
            << d.maintenance.lastUpload.size() << " " << fnv1a(d.maintenance.lastUpload) << "\n";
      for (const auto& t : d.settings.tests)
        out << "device " << i << " test " << t.code << " " << hex(t.payload) << "\n";
    }
  }
  // Replacing the last one, also on Windows, whose std::rename does not.
  if (int err = tarvo::platform::replaceFile(tmp, path)) {
    errno = err;
    return false;
  }
  return true;
}

// The faults a soak run draws from: every kind that bends or ends a link and comes back.
const tarvo::sim::Fault kRandomFaults[] = {
    tarvo::sim::Fault::WrongMagic,     tarvo::sim::Fault::OversizeLength,  tarvo::sim::Fault::Silence,
    tarvo::sim::Fault::CloseMidHeader, tarvo::sim::Fault::CloseMidPayload, tarvo::sim::Fault::Trickle,
    tarvo::sim::Fault::Garbage,        tarvo::sim::Fault::BadChecksum,     tarvo::sim::Fault::WrongBlock,
    tarvo::sim::Fault::WrongTotal,     tarvo::sim::Fault::DropMidTransfer, tarvo::sim::Fault::CloseAfterBlock,
    tarvo::sim::Fault::Reset,
};

std::atomic<bool> g_stopping{false};  // the signal flag as other threads may read it

void armRandomFaults(uint32_t seed, int periodMs, const std::vector<std::shared_ptr<tarvo::sim::SimDevice>>& devices) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pickDevice(0, devices.size() - 1);
  std::uniform_int_distribution<size_t> pickFault(0, std::size(kRandomFaults) - 1);
  while (!g_stopping) {
    for (int waited = 0; waited < periodMs && !g_stopping; waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, periodMs - waited)));
    if (g_stopping) break;
    size_t d = pickDevice(rng);
    tarvo::sim::Fault f = kRandomFaults[pickFault(rng)];
    devices[d]->setFault(f, 1);
    std::printf("fault %d armed on device %zu\n", static_cast<int>(f), d);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvo::sim;
  std::vector<DeviceChoice> endpoints;
  DeviceChoice every;  // the options given before any --device: the one device when none is given
  auto current = [&]() -> DeviceChoice& { return endpoints.empty() ? every : endpoints.back(); };
  std::vector<std::pair<Fault, int>> faults;
  uint32_t seed = 1;
  std::string stateFile;
  std::string recordScenario = "default";
  uint32_t faultSeed = 0;
  int faultPeriodMs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) badOption("%s needs a value", a.c_str());
      return argv[++i];
    };
    if (a == "--device") {
      std::string v = next();
      size_t colon = v.rfind(':');
      std::string addr = colon == std::string::npos ? v : v.substr(0, colon);
      uint32_t parsed = 0;
      if (!tarvo::platform::TcpSocket::parseIpv4(addr, parsed))
        badOption("--device: \"%s\" is not an IPv4 address such as 127.0.0.1", addr.c_str());
      // Port 0 asks the system for a free one; the port taken is printed.
      unsigned long long port =
          colon == std::string::npos ? 9011 : numberOf("--device", "port", v.substr(colon + 1), 0, 65535);
      DeviceChoice added;
      added.address = addr;
      added.port = static_cast<uint16_t>(port);
      endpoints.push_back(added);
    } else if (a == "--link-rate") {
      current().linkRate = numberOf("--link-rate", "rate", next(), 0, 1000000000000ull);
    } else if (a == "--link-delay") {
      current().linkDelayMs = static_cast<int>(numberOf("--link-delay", "delay", next(), 0, 60000));
    } else if (a == "--mac") {
      std::string v = next();
      if (!validMac(v)) badOption("--mac: \"%s\" is not a MAC such as 00-1a-2b-3c-4d-5e", v.c_str());
      current().mac = v;
      current().identity = true;
    } else if (a == "--device-id") {
      std::string v = next();
      if (v.size() > 31) badOption("--device-id: \"%s\" is longer than 31 bytes", v.c_str());
      current().deviceId = v;
      current().identity = true;
    } else if (a == "--records-file") {
      std::string v = next();
      std::optional<std::vector<tarvo::CountRecord>> log = readRecordsFile(v);
      if (!log) badOption("--records-file: \"%s\" is no record log (whole 36-byte records, at most 174762)", v.c_str());
      current().recordsFile = v;
      current().log = std::move(*log);
    } else if (a == "--seed") {
      seed = static_cast<uint32_t>(numberOf("--seed", "seed", next(), 0, UINT32_MAX));
    } else if (a == "--fault") {
      std::string v = next();
      size_t colon = v.find(':');
      std::string name = v.substr(0, colon);
      Fault f = faultFromName(name);
      if (f == Fault::None) badOption("--fault: no fault is called \"%s\"", name.c_str());
      int count = colon == std::string::npos
                      ? 1
                      : static_cast<int>(numberOf("--fault", "count", v.substr(colon + 1), 0, INT32_MAX));
      faults.emplace_back(f, count);
    } else if (a == "--records") {
      recordScenario = next();
      if (recordScenario != "default" && recordScenario != "short" && recordScenario != "max" &&
          recordScenario != "empty")
        badOption("--records: \"%s\" is none of default, short, max, empty", recordScenario.c_str());
    } else if (a == "--random-faults") {
      std::string v = next();
      size_t colon = v.find(':');
      if (colon == std::string::npos) badOption("--random-faults: \"%s\" is not SEED:PERIOD_MS", v.c_str());
      faultSeed = static_cast<uint32_t>(numberOf("--random-faults", "seed", v.substr(0, colon), 0, UINT32_MAX));
      faultPeriodMs = static_cast<int>(numberOf("--random-faults", "period", v.substr(colon + 1), 1, INT32_MAX));
    } else if (a == "--state-file") {
      stateFile = next();
      if (stateFile.empty()) badOption("--state-file: the path is empty");
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else {
      badOption("unknown option \"%s\"", a.c_str());
    }
  }
  // The state file is written beside itself and renamed: its folder must take a file.
  if (!stateFile.empty() && !writeState(stateFile, {}))
    badOption("--state-file: cannot write \"%s\": %s", stateFile.c_str(), std::strerror(errno));
  if (endpoints.empty()) endpoints.push_back(every);
  // An identity or log given before a --device has no device of its own to go to.
  else if (every.identity || !every.recordsFile.empty())
    badOption("--mac, --device-id and --records-file belong to the --device before them");

  tarvo::platform::onStopRequest(onStop);
  SimServer server;
  std::vector<std::shared_ptr<SimDevice>> devices;
  for (size_t i = 0; i < endpoints.size(); ++i) {
    SimDevice::Options o;
    o.seed = seed + static_cast<uint32_t>(i);
    auto d = std::make_shared<SimDevice>(o);
    for (auto& [f, n] : faults) d->setFault(f, n);
    configureRecords(*d, recordScenario);
    const DeviceChoice& chosen = endpoints[i];
    if (chosen.identity) {
      std::string mac = chosen.mac.empty() ? "00-1a-2b-3c-4d-5e" : chosen.mac;
      std::lock_guard<std::mutex> lock(d->mutex);
      if (!d->settings.setIdentity(mac, chosen.deviceId))  // checked with the options already
        badOption("--mac: \"%s\" or --device-id: \"%s\" is not taken", mac.c_str(), chosen.deviceId.c_str());
    }
    if (!chosen.recordsFile.empty()) {
      std::lock_guard<std::mutex> lock(d->mutex);
      d->records.setLog(chosen.log);
    }
    LinkShape shape;
    shape.bytesPerSecond = chosen.linkRate.value_or(every.linkRate.value_or(0));
    shape.delayMs = chosen.linkDelayMs.value_or(every.linkDelayMs.value_or(0));
    uint16_t port = server.addDevice(chosen.address, chosen.port, d, shape);
    if (!port) {
      std::fprintf(stderr, "tarvo-devsim: cannot listen on %s:%u\n", chosen.address.c_str(), chosen.port);
      return 1;
    }
    std::printf("device %zu listening on %s:%u", i, chosen.address.c_str(), port);
    if (shape.on())
      std::printf(", link %llu bytes/s, %d ms", static_cast<unsigned long long>(shape.bytesPerSecond), shape.delayMs);
    std::printf("\n");
    devices.push_back(d);
  }
  std::fflush(stdout);
  std::thread faulter;
  if (faultPeriodMs > 0) faulter = std::thread(armRandomFaults, faultSeed, faultPeriodMs, devices);
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!stateFile.empty()) writeState(stateFile, devices);
  }
  g_stopping = true;
  if (faulter.joinable()) faulter.join();
  server.stop();
  return 0;
}
