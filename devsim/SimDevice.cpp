/*
 * Takes each request through one path: log it, find its handler by code, let the handler change
 * the device and push replies, then add replies that have become due. Armed faults then bend the
 * result, either by altering the first reply's bytes or through the returned LinkAction, which
 * tells the link to delay, slow, cut or reset. Requests, counts, faults and the simulated parts
 * share one mutex, held for the whole of handle(), so handlers and the helpers they call must not
 * lock it again. Replies that fall due later wait for another request, since nothing here sends on
 * a timer.
 */
#include "devsim/SimDevice.h"

#include <ctime>

namespace tarvo::sim {

const std::vector<FaultInfo>& faultCatalogue() {
  static const std::vector<FaultInfo> all = {
      {"wrong-magic", Fault::WrongMagic, "the next reply carries a wrong magic"},
      {"oversize", Fault::OversizeLength, "the next reply announces a payload above 6 MiB"},
      {"silence", Fault::Silence, "no reply at all for a while"},
      {"close-mid-header", Fault::CloseMidHeader, "half a header, then the link is closed"},
      {"close-mid-payload", Fault::CloseMidPayload, "a header and half its payload, then closed"},
      {"trickle", Fault::Trickle, "replies are written one byte at a time"},
      {"garbage", Fault::Garbage, "random bytes instead of the next reply"},
      {"bad-checksum", Fault::BadChecksum, "replies 6 and 41 carry a payload-only checksum"},
      {"wrong-block", Fault::WrongBlock, "the next picture data block carries a wrong block number"},
      {"wrong-total", Fault::WrongTotal, "auxiliary and overlay heads announce a total that is not w x h"},
      {"drop-mid-transfer", Fault::DropMidTransfer, "the link is closed in the middle of a picture transfer"},
      {"close-after-block", Fault::CloseAfterBlock,
       "a picture block goes out, then the link closes before its acknowledgement"},
      {"reset", Fault::Reset, "the link is reset (RST) instead of the next reply"},
      {"restart-mid-upload", Fault::RestartMidUpload,
       "a few blocks into a system or script upload the device restarts"},
      {"crawl", Fault::Crawl, "replies are written one byte a second, too slow for the client to wait for"},
  };
  return all;
}

// An unknown name gives Fault::None, so callers can tell a misspelt fault from a real one.
Fault faultFromName(const std::string& n) {
  for (const FaultInfo& f : faultCatalogue())
    if (n == f.name) return f.fault;
  return Fault::None;
}

// `rng` reads `options` and `clockSetAt` reads `started`, so the class must declare them in that
// order. The body installs the default log and ties the record count to it.
SimDevice::SimDevice(Options o)
    : options(std::move(o)),
      rng(options.seed),
      started(std::chrono::steady_clock::now()),
      clockBase(std::chrono::system_clock::now()),
      clockSetAt(started) {
  configureRecords(*this, "default");
}

const SimDevice::HandlerTable& SimDevice::handlers() {
  // Built once, on first use, and shared by all devices. If two installers set the same code, the
  // later one wins.
  static const HandlerTable table = [] {
    HandlerTable t;
    installStatusHandlers(t);
    installMaintenanceHandlers(t);
    installCameraHandlers(t);
    installRecordHandlers(t);
    installSettingsHandlers(t);
    return t;
  }();
  return table;
}

void SimDevice::setFault(Fault f, int count) {
  std::lock_guard<std::mutex> lock(mutex);
  // A count of 0 is stored as -1, which never runs down: the fault then fires until clearFaults().
  // A count of 3 fires three times.
  faults_[f] = count == 0 ? -1 : count;
}

void SimDevice::clearFaults() {
  std::lock_guard<std::mutex> lock(mutex);
  faults_.clear();
}

// Uses up one trigger per successful call, so ask only where the fault can act. Takes no lock: the
// caller must hold the mutex, as handle() does for its handlers.
bool SimDevice::takeFault(Fault f) {
  auto it = faults_.find(f);
  if (it == faults_.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  return true;
}

// Returns -1 for a fault without limit, and 0 for one that is used up or was never set.
int SimDevice::faultTriggersLeft(Fault f) const {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = faults_.find(f);
  return it == faults_.end() ? 0 : it->second;
}

std::vector<SimDevice::Received> SimDevice::received() const {
  std::lock_guard<std::mutex> lock(mutex);
  return received_;
}

void SimDevice::clearReceived() {
  std::lock_guard<std::mutex> lock(mutex);
  received_.clear();
  counts_.clear();
}

std::map<uint32_t, int> SimDevice::requestCounts() const {
  std::lock_guard<std::mutex> lock(mutex);
  return counts_;
}

// Adds steady time elapsed since the clock was set to its base, so a change of the host's clock
// does not move the device's. Weekdays run from 1 for Sunday to 7 for Saturday.
DeviceClock SimDevice::clockNow() const {
  auto now = clockBase + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::steady_clock::now() - clockSetAt);
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DeviceClock{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday + 1, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Bytes SimDevice::reply(uint32_t code, ByteView payload, int16_t channel, int16_t block, uint32_t endMark) const {
  PacketHeader h;
  h.code = code;
  h.length = static_cast<uint32_t>(payload.size);
  h.channel = channel;
  h.block = block;
  h.endMark = endMark;
  return encodeRaw(h, payload);
}

// The checksum is computed over the header too, so code and length must be set first. reply()
// leaves the checksum at its default.
Bytes SimDevice::checkedReply(uint32_t code, ByteView payload) const {
  PacketHeader h;
  h.code = code;
  h.length = static_cast<uint32_t>(payload.size);
  h.checksum = wholePacketChecksum(h, payload);
  return encodeRaw(h, payload);
}

int64_t SimDevice::uptimeMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

// Drops what belonged to the link, so a new connection does not receive replies meant for the old
// one. Settings and the record log stay.
void SimDevice::connectionClosed() {
  std::lock_guard<std::mutex> lock(mutex);
  camera.linkClosed();
  maintenance.pendingResult.clear();  // a result due on a link that is gone
  records.held.clear();
}

LinkAction SimDevice::handle(const PacketHeader& h, ByteView payload, std::vector<Reply>& out) {
  std::lock_guard<std::mutex> lock(mutex);
  received_.push_back(
      {h.code, h.channel, h.block, h.requestMark, h.endMark, Bytes(payload.data, payload.data + payload.size)});
  // At 20,001 entries the oldest 10,000 go, leaving 10,001; `counts_` still covers them all.
  if (received_.size() > 20000) received_.erase(received_.begin(), received_.begin() + 10000);
  counts_[h.code]++;

  LinkAction action;
  auto it = handlers().find(h.code);
  // A code without a handler gets no answer of its own, but due replies below may still go out.
  if (it != handlers().end()) action = it->second(*this, h, payload, out);
  pushDueUploadAcks(*this, out);
  if (!maintenance.pendingResult.empty() && uptimeMs() >= maintenance.resultDueMs) {
    out.push_back({std::move(maintenance.pendingResult)});
    // A moved-from vector has no guaranteed content; clearing it makes the empty() test above
    // reliable next time.
    maintenance.pendingResult.clear();
  }
  for (Bytes& late : records.takeDue(uptimeMs())) out.push_back({std::move(late)});
  // Leaving here keeps an unanswered request from using up the faults below.
  if (out.empty()) return action;

  // Faults that bend the replies of any code.
  std::uniform_int_distribution<int> byte(0, 255);
  // Discards every reply gathered, due ones included, and the handler's own action.
  if (takeFault(Fault::Reset)) {
    out.clear();
    action = LinkAction{};
    action.reset = true;
    return action;
  }
  // These three can combine with each other and with one fault from the chain below. Silence
  // replaces any delay the handler chose, and Crawl, checked last, overrides Trickle's gap.
  if (takeFault(Fault::Silence)) action.silenceMs = silenceMs.load();
  if (takeFault(Fault::Trickle)) action.trickleGapUs = 300;
  if (takeFault(Fault::Crawl)) action.trickleGapUs = crawlGapMs.load() * 1000;
  Bytes& first = out.front().bytes;
  // At most one of these bends the reply; once a branch is taken, those after it are not asked and
  // keep their triggers.
  if (takeFault(Fault::WrongMagic)) {
    first[0] = 0x69;
  } else if (takeFault(Fault::OversizeLength)) {
    uint32_t big = MAX_REPLY_PAYLOAD + 1024;
    // Overwrites only the announced length; the reply itself keeps its real size.
    std::memcpy(first.data() + 8, &big, 4);
    action.close = true;
  } else if (takeFault(Fault::CloseMidHeader)) {
    action.closeAfterBytes = 13;
  } else if (takeFault(Fault::CloseMidPayload) && first.size() > HEADER_SIZE + 1) {
    // At least two payload bytes are needed for a cut inside the payload: with 5, the header and 2
    // bytes go out.
    action.closeAfterBytes = static_cast<int>(HEADER_SIZE + (first.size() - HEADER_SIZE) / 2);
  } else if (takeFault(Fault::Garbage)) {
    for (auto& b : first) b = static_cast<uint8_t>(byte(rng));
  }
  return action;
}

}  // namespace tarvo::sim
