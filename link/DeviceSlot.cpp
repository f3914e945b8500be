#include "link/DeviceSlot.h"

#include <chrono>

#include "link/Connection.h"
#include "link/Dispatch.h"
#include "link/PacketReader.h"
#include "link/PollSchedule.h"
#include "link/Requests.h"
#include "link/Socket.h"

namespace tarvo {

DeviceSlot::DeviceSlot() = default;

DeviceSlot::~DeviceSlot() = default;

// Fills in magic, length and checksum itself, overwriting what the caller set. Returns 1 once
// everything is sent, and -1 for an oversized payload, a missing link or a failed send.
int DeviceSlot::sendPacket(PacketHeader header, ByteView payload) {
  if (payload.size > MAX_REQUEST_PAYLOAD) return -1;
  header.magic = PACKET_MAGIC;
  header.length = static_cast<uint32_t>(payload.size);
  header.checksum = payloadChecksum(payload.data, payload.size);
  uint8_t buf[HEADER_SIZE + MAX_REQUEST_PAYLOAD];
  header.encodeInto(buf);
  if (payload.size) std::memcpy(buf + HEADER_SIZE, payload.data, payload.size);
  // Held across the whole send, so packets from different threads cannot interleave and dropLink
  // cannot retire the descriptor halfway through one.
  std::lock_guard<std::mutex> lock(sendMutex_);
  int fd = socket.load();
  if (fd < 0) return -1;
  return TcpSocket::sendAll(fd, buf, HEADER_SIZE + payload.size) ? 1 : -1;
}

std::shared_ptr<LinkIdentity> DeviceSlot::identity() const {
  std::lock_guard<std::mutex> lock(identityMutex_);
  return identity_;
}

void DeviceSlot::setIdentity(std::shared_ptr<LinkIdentity> identity) {
  std::lock_guard<std::mutex> lock(identityMutex_);
  identity_ = std::move(identity);
}

void DeviceSlot::dropLink(int fd) {
  std::lock_guard<std::mutex> lock(sendMutex_);
  TcpSocket::shutdownBoth(fd);
  int expected = fd;
  // Clears the field only if it still holds this descriptor, so a late call cannot wipe out a
  // newer connection's socket.
  socket.compare_exchange_strong(expected, -1);
}

// Returns true when the full time passed and false as soon as the slot is stopped, so callers can
// use it as a loop condition.
bool DeviceSlot::pause(int ms) {
  std::unique_lock<std::mutex> lock(sleepMutex_);
  return !sleepCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopFlag.load() == 1; });
}

void DeviceSlot::wake() {
  {
    std::lock_guard<std::mutex> lock(sleepMutex_);
    sleepCv_.notify_all();
  }
  wake_.signal();
}

void DeviceSlot::rearm() { wake_.clear(); }

SlotTable::SlotTable(MainWindowSink& window, Timings timings) : window_(window), timings_(timings) {}

SlotTable::~SlotTable() {
  stopAll();
  joinAll();
}

SlotTable::OpenResult SlotTable::openDeviceSlot(const std::string& ipText, uint16_t port, const PageFactory& makePage) {
  uint32_t addr = 0;
  if (!TcpSocket::parseIpv4(ipText, addr)) return OpenResult::BadAddress;
  for (auto& s : slots_)
    if (s.inUse() && s.ipText == ipText) return OpenResult::SameIp;
  // A released slot is handed out again only once its old threads have ended.
  DeviceSlot* free = nullptr;
  int number = -1;
  for (int i = 0; i < SLOT_COUNT; ++i) {
    if (!slots_[i].inUse() && !slots_[i].threadRunning_.load()) {
      free = &slots_[i];
      number = i;
      break;
    }
  }
  if (!free) return OpenResult::Full;
  if (free->thread_.joinable()) free->thread_.join();  // already ended; reclaims the handle
  free->page = makePage(number);
  free->ipText = ipText;
  free->stopFlag = -1;
  free->showConnecting = 1;
  free->connected = -1;
  free->address = addr;
  free->port = port;
  free->socket = -1;
  free->timeoutMs = timings_.timeoutMs;
  free->recordNum = 0;
  free->dropCount = 0;
  free->lastReplyMs = 0;
  free->rearm();
  free->index = number;
  free->threadRunning_ = true;
  try {
    free->thread_ = std::thread(&SlotTable::connectionThread, this, number);
  } catch (...) {
    free->threadRunning_ = false;
    free->index = -1;
    free->page.reset();
    return OpenResult::ThreadFailed;
  }
  return OpenResult::Opened;
}

// Does not wait for the thread, which drops the page and clears threadRunning_ later. stopFlag is
// set before the shutdown and the wake-up so that the thread sees it when either one rouses it.
void SlotTable::releaseSlot(int s) {
  if (s < 0 || s >= SLOT_COUNT) return;
  DeviceSlot& slot = slots_[s];
  slot.index = -1;
  slot.stopFlag = 1;
  {
    std::lock_guard<std::mutex> lock(slot.sendMutex_);
    TcpSocket::shutdownBoth(slot.socket.load());
    slot.socket = -1;
  }
  slot.wake();
}

// Also signals slots that were released earlier but whose threads are still running.
void SlotTable::stopAll() {
  for (int i = 0; i < SLOT_COUNT; ++i)
    if (slots_[i].threadRunning_.load() || slots_[i].inUse()) releaseSlot(i);
}

bool SlotTable::allThreadsEnded() const { return runningThreads() == 0; }

int SlotTable::runningThreads() const {
  int n = 0;
  for (auto& s : slots_) n += s.threadRunning_.load() ? 1 : 0;
  return n;
}

// Blocks until each thread has ended, so call stopAll first: a thread that was not stopped keeps
// reconnecting.
void SlotTable::joinAll() {
  for (auto& s : slots_)
    if (s.thread_.joinable()) s.thread_.join();
}

namespace {

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs the receive thread of one connection; `answered` tells whether any packet came at all.
void receiveLoop(DeviceSlot& slot, DevicePage& page, int fd, const Timings& timings, bool problemShown,
                 bool& answered) {
  Connection conn(slot, page, fd, timings);
  // A packet that dribbles in below the floor ends the link as silence does.
  PacketReader reader([fd](uint8_t* buf, size_t want) { return TcpSocket::receive(fd, buf, want); },
                      PacketPace{timings.packetMinBytesPerSecond, timings.packetPaceWindowMs});
  conn.reader = &reader;
  reader.onArriving([&](const PacketHeader& h, size_t have) {
    if (h.code == CMD_RECORDS) slot.records.arriving(have, h.length, slot.recordNum.load(), &page.records());
  });
  while (!conn.dropped && reader.next() == PacketReader::Result::Packet) {
    slot.lastReplyMs = steadyMs();
    if (!answered && problemShown) conn.status.showLinkProblem(LinkProblem::None);
    answered = true;
    dispatchReply(conn, reader.header(), reader.payload());
  }
  if (slot.stopFlag.load() != 1) ++slot.dropCount;
  conn.status.onConnectionEnded();
  slot.dropLink(fd);
  slot.records.linkEnded(&page.records());  // after the socket is -1: no request can join the lost ones
  slot.network.linkEnded();
  // The next device at this address may be another bus: nothing of this one's identity stays.
  if (std::shared_ptr<LinkIdentity> identity = slot.identity()) identity->linkEnded();
  slot.setIdentity(nullptr);
}

LinkProblem problemOf(TcpSocket::ConnectResult r) {
  switch (r) {
    case TcpSocket::ConnectResult::Refused:
      return LinkProblem::Refused;
    case TcpSocket::ConnectResult::Unreachable:
      return LinkProblem::Unreachable;
    case TcpSocket::ConnectResult::TimedOut:
      return LinkProblem::TimedOut;
    default:
      return LinkProblem::Failed;
  }
}

}  // namespace

void SlotTable::keepPolling(DeviceSlot& slot, int fd) {
  using Clock = PollClock::Clock;
  const Clock::time_point up = Clock::now();
  PollClock polls(timings_, up);
  // The two channels' first pictures, one after the other; each reply then asks for the next.
  int picturesAsked = 0;
  Clock::time_point pictureAt = up + std::chrono::milliseconds(timings_.firstPictureDelayMs);
  while (slot.socket.load() == fd) {
    Clock::time_point now = Clock::now();
    if (picturesAsked < 2 && now >= pictureAt) {
      requestPicture(slot, CMD_CHANNEL_PICTURE, picturesAsked++);
      pictureAt = now + std::chrono::milliseconds(timings_.secondPictureDelayMs);
    }
    Clock::time_point wakeAt =
        std::min(polls.sendDue(slot, now), now + std::chrono::milliseconds(timings_.socketPollMs));
    if (picturesAsked < 2) wakeAt = std::min(wakeAt, pictureAt);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
    if (!slot.pause(static_cast<int>(std::max<int64_t>(ms, 0)))) return;
  }
}

void SlotTable::connectionThread(int s) {
  DeviceSlot& slot = slots_[s];
  std::shared_ptr<DevicePage> page = slot.page;  // keeps the page alive while this thread may use it
  StatusTee status(page->status(), slot.watcher.load());
  auto stopped = [&] { return slot.stopFlag.load() == 1; };
  LinkProblem shown = LinkProblem::None;  // what the page was last told
  auto tell = [&](LinkProblem p) {
    if (p == shown || stopped()) return;
    shown = p;
    status.showLinkProblem(p);
  };

  window_.addDevicePage(s);
  int pending = 1;
  if (firstConnectionPending_.compare_exchange_strong(pending, 0)) window_.removeDevicePage(-1, 0);

  while (!stopped()) {
    if (slot.showConnecting.exchange(0) == 1) status.showLinkStatus(LinkStatus::Connecting);
    int fd = TcpSocket::create(slot.timeoutMs, slot.timeoutMs + timings_.receiveGraceMs);
    if (fd < 0) {
      if (!slot.pause(100)) break;  // out of descriptors: do not spin
      continue;
    }
    slot.socket = fd;
    auto closeOwn = [&] {
      slot.dropLink(fd);
      TcpSocket::close(fd);
    };
    if (stopped()) {
      closeOwn();
      break;
    }
    if (beforeConnect_) beforeConnect_(s);
    // A release from here on signals the slot's wake-up, which ends the connect at once.
    // A connect waits as long as a send may: a device that does not answer its SYN is retried then.
    auto result = TcpSocket::connectTo(fd, slot.address, slot.port, &slot.wake_, slot.timeoutMs);
    if (result != TcpSocket::ConnectResult::Connected) {
      closeOwn();
      if (result != TcpSocket::ConnectResult::Interrupted) tell(problemOf(result));
      // A refused connect is retried at once; the short pause keeps a dead address from burning a core.
      if (!slot.pause(50)) break;
      continue;
    }
    if (stopped() || requestDeviceInfo(slot) != 1) {
      closeOwn();
      continue;
    }
    // Asked before the slot counts as connected, so it goes out ahead of any download request
    // and its answer, coming in order, is there before the download's.
    const int identityWait = readIdentity_ ? timings_.identityWaitMs : 0;
    slot.setIdentity(
        std::make_shared<LinkIdentity>(std::chrono::steady_clock::now() + std::chrono::milliseconds(identityWait)));
    if (readIdentity_) slot.network.request(slot, true);
    slot.connected = 1;
    bool answered = false;
    std::thread receiver(receiveLoop, std::ref(slot), std::ref(*page), fd, std::cref(timings_),
                         shown != LinkProblem::None, std::ref(answered));
    if (!stopped()) status.showLinkStatus(LinkStatus::Connected);
    keepPolling(slot, fd);
    slot.dropLink(fd);  // when stopped while the link was still up
    receiver.join();
    TcpSocket::close(fd);
    if (answered)
      shown = LinkProblem::None;  // the receive thread told the page
    else
      tell(LinkProblem::NoAnswer);
    if (!slot.pause(timings_.reconnectPauseMs)) break;
    slot.connected = -1;
    slot.showConnecting = 1;
  }
  slot.connected = -1;
  slot.page.reset();
  page.reset();
  slot.threadRunning_ = false;
}

}  // namespace tarvo
