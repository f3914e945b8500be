// Records what the simulator sends to the real link in one session and writes it as seeds for
// fuzz_stream: connect and polling, the picture chain 11/24/25, overlay frames 51, records 17,
// settings 12-15, uploads and maintenance, and the same again under the simulator's faults;
// and the payloads of those replies as seeds for the decoder targets.
//   record_corpus CORPUS_DIR     (writes CORPUS_DIR/stream, reader, records, params, camera)
// The bytes pass through a loopback relay between the client's link and the simulator.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devsim/SimServer.h"
#include "link/DeviceSlot.h"
#include "link/PacketReader.h"
#include "link/Requests.h"
#include "records/CountRecord.h"

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Accepts the link's connections and relays them to the simulator, keeping what comes back.
class Relay {
 public:
  explicit Relay(uint16_t simPort) : simPort_(simPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 4);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  uint16_t port() const { return port_; }
  Bytes take() {
    std::lock_guard<std::mutex> l(m_);
    Bytes out;
    out.swap(got_);
    return out;
  }

 private:
  void run() {
    int client = -1, device = -1;
    while (!stop_) {
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      if (client >= 0) fds.push_back({client, POLLIN, 0}), fds.push_back({device, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        if (client >= 0) ::close(client), ::close(device);
        client = ::accept(listen_, nullptr, nullptr);
        device = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(simPort_);
        if (::connect(device, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
          ::close(client), ::close(device);
          client = device = -1;
        }
        continue;
      }
      uint8_t buf[65536];
      bool closed = false;
      if (fds[1].revents) {
        ssize_t n = ::read(client, buf, sizeof buf);
        if (n <= 0 || ::send(device, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) closed = true;
      }
      if (fds[2].revents) {
        ssize_t n = ::read(device, buf, sizeof buf);
        if (n > 0) {
          std::lock_guard<std::mutex> l(m_);
          got_.insert(got_.end(), buf, buf + n);
        }
        if (n <= 0 || ::send(client, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) closed = true;
      }
      if (closed) {
        ::close(client), ::close(device);
        client = device = -1;
      }
    }
    if (client >= 0) ::close(client), ::close(device);
  }
  uint16_t simPort_, port_ = 0;
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex m_;
  Bytes got_;
};

struct Page : NullDevicePage {
  struct Camera : CameraSink {
    std::atomic<int> cycles{0};
    bool onFrameCycleNotice(int) override { return ++cycles < 3; }  // two overlay frames follow
  } cam;
  CameraSink& camera() override { return cam; }
  // As a button does: the device is claimed for the file (taken from a finished upload), then announced.
  void announce(DeviceSlot& slot, UploadKind kind, size_t size, uint8_t fill) {
    uploads().release(uploads().current());
    uploads().claim(kind, memoryUpload(Bytes(size, fill)));
    sendUploadAnnounce(slot, static_cast<uint32_t>(kind), static_cast<int32_t>(size));
  }
};

struct Window : MainWindowSink {
  void addDevicePage(int) override {}
  void removeDevicePage(int, int) override {}
};

// Whole packets of a recorded stream, as they went on the wire (a cut-off tail is dropped).
std::vector<Bytes> packets(const Bytes& stream) {
  std::vector<Bytes> out;
  size_t at = 0;
  while (at + HEADER_SIZE <= stream.size()) {
    PacketHeader h = PacketHeader::decode(ByteView(stream.data() + at, HEADER_SIZE));
    size_t whole = HEADER_SIZE + h.length;
    if (h.magic != PACKET_MAGIC || h.length > MAX_REPLY_PAYLOAD || at + whole > stream.size()) {
      ++at;  // a fault's bytes: resynchronise on the next magic as the reader does
      continue;
    }
    out.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + whole));
    at += whole;
  }
  return out;
}

uint32_t codeOf(const Bytes& p) { return PacketHeader::decode(ByteView(p.data(), HEADER_SIZE)).code; }

// A seed file: the target's prefix bytes, then the body.
void writeFile(const std::string& path, const Bytes& prefix, ByteView body) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
  out.write(reinterpret_cast<const char*>(body.data), static_cast<std::streamsize>(body.size));
  std::printf("%-36s %7zu bytes\n", path.c_str(), prefix.size() + body.size);
}

// fuzz_stream takes a 2-byte split seed before the stream, fuzz_reader a 1-byte one.
void writeSeed(const std::string& dir, const std::string& name, uint16_t split, const Bytes& body) {
  writeFile(dir + "/stream/" + name, {static_cast<uint8_t>(split & 0xFF), static_cast<uint8_t>(split >> 8)},
            ByteView(body));
  writeFile(dir + "/reader/" + name, {static_cast<uint8_t>(split & 0xFF)}, ByteView(body));
}

// The payload of the first packet of `code` (empty when there is none).
ByteView payloadOf(const std::vector<Bytes>& all, uint32_t code, bool head = false) {
  for (const Bytes& p : all)
    if (codeOf(p) == code && (!head || PacketHeader::decode(ByteView(p.data(), HEADER_SIZE)).block == 0))
      return ByteView(p.data() + HEADER_SIZE, p.size() - HEADER_SIZE);
  return {};
}

// The packets of `codes` in their order, up to `limit` bytes; channel-picture data blocks
// beyond the first `pictureBlocks` are left out (their head stays, so 24/25/51 still decode).
Bytes select(const std::vector<Bytes>& all, const std::set<uint32_t>& codes, size_t limit, int pictureBlocks) {
  Bytes out;
  int blocks = 0;
  for (const Bytes& p : all) {
    uint32_t code = codeOf(p);
    if (!codes.count(code)) continue;
    if (code == CMD_CHANNEL_PICTURE && p.size() != HEADER_SIZE + 28 && ++blocks > pictureBlocks) continue;
    if (out.size() + p.size() > limit) break;
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: record_corpus OUTPUT_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  for (const char* sub : {"stream", "reader", "records", "params", "camera"}) ::mkdir((dir + "/" + sub).c_str(), 0755);
  sim::SimServer server;
  auto device = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  {
    std::lock_guard<std::mutex> l(device->mutex);
    // Small pictures and blocks keep the seeds small and still take several blocks each.
    device->camera.auxWidth = 48;
    device->camera.auxHeight = 36;
    device->camera.blockSize = 512;
    device->silenceMs = 400;
  }
  uint16_t simPort = server.addDevice("127.0.0.1", 0, device);
  Relay relay(simPort);
  Window window;
  Timings t;
  t.timeoutMs = 300;
  t.firstPictureDelayMs = 50;
  t.secondPictureDelayMs = 50;
  t.reconnectPauseMs = 100;
  t.socketPollMs = 20;
  SlotTable table(window, t);
  auto page = std::make_shared<Page>();
  if (table.openDeviceSlot("127.0.0.1", relay.port(), [&](int) { return page; }) != SlotTable::OpenResult::Opened)
    return 1;
  DeviceSlot& slot = table.slot(0);
  auto waitConnected = [&] {
    for (int i = 0; i < 300 && slot.connected.load() != 1; ++i) std::this_thread::sleep_for(10ms);
  };
  waitConnected();
  std::this_thread::sleep_for(1500ms);  // both channel chains 11 -> 24 -> 25

  auto poll = [&] {
    sendHeartbeat(slot);
    requestClock(slot);
    requestDoorStatus(slot);
    requestGps(slot);
    requestRecordCount(slot);
    requestCameraParamStatus(slot);
    requestStatusValue(slot);
  };
  for (int i = 0; i < 3; ++i) poll(), std::this_thread::sleep_for(60ms);
  requestPicture(slot, CMD_OVERLAY_FRAME, 0);
  std::this_thread::sleep_for(600ms);
  requestRecords(slot);
  std::this_thread::sleep_for(300ms);
  requestNetworkParams(slot);
  requestParams(slot);
  std::this_thread::sleep_for(200ms);
  setNetworkParams(slot, ByteView(Bytes(300, 0)));
  setParams(slot, ByteView(Bytes(716, 0)));
  requestLog(slot);
  std::this_thread::sleep_for(300ms);
  page->announce(slot, UploadKind::System, 4000, 0xa5);
  std::this_thread::sleep_for(500ms);
  page->announce(slot, UploadKind::Script, 4000, 0xa5);
  std::this_thread::sleep_for(500ms);
  page->announce(slot, UploadKind::CameraParamCh1, 3000, 0x5a);
  std::this_thread::sleep_for(500ms);
  sendBackgroundSave(slot, 0, 1);
  for (int i = 0; i < 6; ++i) sendBackgroundSave(slot, 0, 0), std::this_thread::sleep_for(250ms);
  resetCounter(slot);
  eraseRecords(slot);
  std::this_thread::sleep_for(300ms);
  Bytes session = relay.take();

  // The same traffic under each fault the simulator can put on it.
  const std::pair<sim::Fault, const char*> faults[] = {
      {sim::Fault::WrongMagic, "wrong-magic"},
      {sim::Fault::OversizeLength, "oversize"},
      {sim::Fault::Garbage, "garbage"},
      {sim::Fault::BadChecksum, "bad-checksum"},
      {sim::Fault::WrongBlock, "wrong-block"},
      {sim::Fault::WrongTotal, "wrong-total"},
      {sim::Fault::CloseMidPayload, "close-mid-payload"},
      {sim::Fault::DropMidTransfer, "drop-mid-transfer"},
  };
  std::vector<std::pair<std::string, Bytes>> faulted;
  for (auto& [fault, name] : faults) {
    device->setFault(fault, 2);
    waitConnected();
    poll();
    requestPicture(slot, CMD_CHANNEL_PICTURE, 0);
    std::this_thread::sleep_for(700ms);
    device->clearFaults();
    faulted.emplace_back(name, relay.take());
  }
  table.stopAll();
  table.joinAll();

  std::vector<Bytes> all = packets(session);
  const size_t limit = 16 * 1024;
  writeSeed(dir, "session-polling", 0x0001,
            select(all,
                   {CMD_DEVICE_INFO, CMD_HEARTBEAT, CMD_GET_CLOCK, CMD_DOOR_STATUS, CMD_GPS, CMD_RECORD_COUNT,
                    CMD_CAMERA_PARAM_STATUS, CMD_STATUS_VALUE},
                   limit, 0));
  writeSeed(dir, "session-picture-chain", 0x2a17,
            select(all, {CMD_CHANNEL_PICTURE, CMD_AUX_PICTURE_1, CMD_AUX_PICTURE_2}, 64 * 1024, 6));
  writeSeed(dir, "session-overlay", 0x0c31,
            select(all, {CMD_CHANNEL_PICTURE, CMD_OVERLAY_FRAME, CMD_FRAME_CYCLE, CMD_DOOR_STATUS}, limit, 0));
  writeSeed(dir, "session-records", 0x0045, select(all, {CMD_RECORD_COUNT, CMD_RECORDS}, limit, 0));
  writeSeed(dir, "session-settings", 0x7f02,
            select(all, {CMD_SET_NETWORK, CMD_GET_NETWORK, CMD_SET_PARAMS, CMD_GET_PARAMS}, limit, 0));
  writeSeed(dir, "session-uploads", 0x1b00,
            select(all, {CMD_SYSTEM_UPGRADE, CMD_SCRIPT_UPGRADE, CMD_CAMERA_PARAM_CH1, CMD_CAMERA_PARAM_CH2}, limit,
                   0));
  writeSeed(dir, "session-maintenance", 0x0310,
            select(all, {CMD_LOAD_LOG, CMD_BACKGROUND, CMD_RESET_COUNTER, CMD_ERASE_RECORDS}, limit, 0));
  for (auto& [name, bytes] : faulted) {
    if (bytes.size() > limit / 2) bytes.resize(limit / 2);  // the fault's bytes come first
    writeSeed(dir, std::string("fault-") + name, 0x0100, bytes);
  }
  // The decoder targets: fuzz_records (language and Func byte, announced count), fuzz_params
  // (the record chosen by the first byte), fuzz_camera (the head chosen by the first byte).
  ByteView records = payloadOf(all, CMD_RECORDS);
  size_t recordBytes = std::min<size_t>(records.size, 40 * CountRecord::SIZE);
  writeFile(dir + "/records/reply17-english", {2, 40}, ByteView(records.data, recordBytes));
  writeFile(dir + "/records/reply17-chinese-func", {5, 40}, ByteView(records.data, recordBytes));
  writeFile(dir + "/records/reply17-spanish-short", {0, 40}, ByteView(records.data, recordBytes / 2 + 7));
  ByteView params = payloadOf(all, CMD_GET_PARAMS);
  writeFile(dir + "/params/reply15-device", {0}, params);
  writeFile(dir + "/params/reply15-channel1", {1}, params);
  writeFile(dir + "/params/reply15-channel2", {2}, params);
  writeFile(dir + "/params/reply13-network", {3}, payloadOf(all, CMD_GET_NETWORK));
  writeFile(dir + "/camera/reply11-head", {0}, payloadOf(all, CMD_CHANNEL_PICTURE, true));
  writeFile(dir + "/camera/reply51-head", {1}, payloadOf(all, CMD_OVERLAY_FRAME, true));
  writeFile(dir + "/camera/reply28", {2}, payloadOf(all, CMD_CAMERA_PARAM_STATUS));
  server.stop();
  return 0;
}
