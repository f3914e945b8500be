#pragma once
// A simulated counting device: the state that lives behind the protocol.
// Each request goes through one table of handlers; a handler appends the
// replies to send and may ask the server to act on the link (close, refuse).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "link/DeviceRecords.h"
#include "link/PacketHeader.h"
#include "devsim/CameraSim.h"
#include "devsim/MaintenanceSim.h"
#include "devsim/RecordSim.h"
#include "devsim/SettingsSim.h"

namespace tarvo::sim {

enum class Fault {
  None,
  WrongMagic,        // the next reply carries a wrong magic
  OversizeLength,    // the next reply announces a payload above 6 MiB
  Silence,           // no reply at all for `silenceMs`
  CloseMidHeader,    // half a header, then the link is closed
  CloseMidPayload,   // a header and half its payload, then closed
  Trickle,           // replies are written one byte at a time
  Garbage,           // random bytes instead of the next reply
  BadChecksum,       // replies 6 and 41 carry a payload-only checksum
  WrongBlock,        // the next picture data block carries a wrong block number
  WrongTotal,        // auxiliary and overlay heads announce a total that is not w x h
  DropMidTransfer,   // the link is closed in the middle of a picture transfer
  CloseAfterBlock,   // a picture data block goes out, then the link is closed before its acknowledgement
  Reset,             // the link is reset (RST) instead of the next reply
  RestartMidUpload,  // a few blocks into a system or script upload the device restarts
  Crawl,             // replies are written one byte every `crawlGapMs`, below the pace a client waits for
};

struct FaultInfo {
  const char* name;  // as --fault takes it
  Fault fault;
  const char* what;
};
// Every fault that can be asked for by name.
const std::vector<FaultInfo>& faultCatalogue();
Fault faultFromName(const std::string& name);

struct Reply {
  Bytes bytes;  // header and payload as they go on the wire
};

// What the server does after writing a handler's replies.
struct LinkAction {
  bool close = false;
  int refuseMs = 0;          // refuse new connections for this long
  int closeAfterBytes = -1;  // write only this many bytes of the replies, then close
  int silenceMs = 0;         // say nothing for this long before the replies
  int trickleGapUs = 0;      // above 0: the replies go out one byte at a time, this far apart
  bool reset = false;        // close with SO_LINGER 0: the peer sees ECONNRESET
};

class SimDevice {
 public:
  struct Options {
    uint32_t seed = 1;
    std::string firmware = "TARVO-SIM 2.4.1";
  };
  explicit SimDevice(Options o);

  // Handles one request; appends replies and returns what to do with the link.
  LinkAction handle(const PacketHeader& h, ByteView payload, std::vector<Reply>& out);
  // Called when a connection ends, so transfers of that link are forgotten.
  void connectionClosed();

  // Faults: the next `count` triggers (0 = every time from now on).
  void setFault(Fault f, int count = 1);
  void clearFaults();

  // What tests and the state dump read back.
  struct Received {
    uint32_t code;
    int16_t channel;
    int16_t block;
    uint32_t requestMark;
    uint32_t endMark;
    Bytes payload;
  };
  std::vector<Received> received() const;
  void clearReceived();
  std::map<uint32_t, int> requestCounts() const;
  DeviceClock clockNow() const;

  // Replies built by the area handlers.
  Bytes reply(uint32_t code, ByteView payload = {}, int16_t channel = 0, int16_t block = 0, uint32_t endMark = 0) const;
  Bytes checkedReply(uint32_t code, ByteView payload) const;  // whole-packet checksum (6, 41)

  mutable std::mutex mutex;  // guards everything below; handlers run with it held
  Options options;
  std::mt19937 rng;
  std::chrono::steady_clock::time_point started;
  // The device clock runs from a settable base.
  std::chrono::system_clock::time_point clockBase;
  std::chrono::steady_clock::time_point clockSetAt;
  uint16_t getOn[4] = {0, 0, 0, 0};
  uint16_t getOff[4] = {0, 0, 0, 0};
  int32_t recordCount = 0;
  // Set by tests while the device serves, read under `mutex` by the serving thread.
  std::atomic<int> silenceMs{1500};
  std::atomic<int> crawlGapMs{1000};
  // Each feature keeps its own part of the device.
  MaintenanceSim maintenance;
  CameraSim camera;
  RecordSim records;
  SettingsSim settings;

  using Handler = std::function<LinkAction(SimDevice&, const PacketHeader&, ByteView, std::vector<Reply>&)>;
  using HandlerTable = std::map<uint32_t, Handler>;
  // Codes without a handler get no answer.
  static const HandlerTable& handlers();

  int64_t uptimeMs() const;              // since the device was made (a steady clock)
  bool takeFault(Fault f);               // true when f is armed; consumes one trigger
  int faultTriggersLeft(Fault f) const;  // -1 = always, 0 = not armed or used up

 private:
  std::map<Fault, int> faults_;  // remaining triggers, -1 = always
  std::vector<Received> received_;
  std::map<uint32_t, int> counts_;
};

// Each feature's handlers, in its own file.
void installStatusHandlers(SimDevice::HandlerTable& t);
void installMaintenanceHandlers(SimDevice::HandlerTable& t);
void installCameraHandlers(SimDevice::HandlerTable& t);
void installRecordHandlers(SimDevice::HandlerTable& t);
void installSettingsHandlers(SimDevice::HandlerTable& t);
// An upload acknowledgement, as the device's upload settings shape it (copies, held back).
void pushUploadAck(SimDevice& d, uint32_t code, int16_t block, std::vector<Reply>& out);
// The held and unasked acknowledgements that are due, after the replies of any request.
void pushDueUploadAcks(SimDevice& d, std::vector<Reply>& out);

}  // namespace tarvo::sim
