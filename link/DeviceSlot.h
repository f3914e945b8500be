#pragma once
// The 16 device slots, opening a slot for an address, and the per-slot
// connection thread that connects, starts the receive thread and reconnects.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link/DevicePage.h"
#include "link/LinkIdentity.h"
#include "link/PacketHeader.h"
#include "link/RecordRoutes.h"
#include "link/Socket.h"
#include "link/Timings.h"

namespace tarvo {

constexpr int SLOT_COUNT = 16;
constexpr int ADD_DEVICE_PAGE = 1224;
constexpr int REMOVE_DEVICE_PAGE = 1225;

class PacketSender {
 public:
  virtual ~PacketSender() = default;
  // Sends header + payload as one whole packet with the client checksum. 1 sent, -1 failed.
  virtual int sendPacket(PacketHeader header, ByteView payload) = 0;
  // Where the replies 17 of this link go; null: to the page, as they arrive.
  virtual RecordRoutes* recordRoutes() { return nullptr; }
  // Who asked for the replies 13 of this link; null: the page.
  virtual NetworkRoutes* networkRoutes() { return nullptr; }
};

// The main window as the connection threads see it. Both calls are synchronous.
class MainWindowSink {
 public:
  virtual ~MainWindowSink() = default;
  virtual void addDevicePage(int slot) = 0;              // ADD_DEVICE_PAGE
  virtual void removeDevicePage(int slot, int tab) = 0;  // REMOVE_DEVICE_PAGE
};

struct DeviceSlot : PacketSender {
  DeviceSlot();
  ~DeviceSlot() override;
  DeviceSlot(const DeviceSlot&) = delete;
  DeviceSlot& operator=(const DeviceSlot&) = delete;

  // Fields shared between the UI thread and the slot's threads are atomics.
  std::atomic<int> index{-1};
  std::atomic<int> stopFlag{-1};
  std::atomic<int> showConnecting{1};
  std::atomic<int> connected{-1};
  std::atomic<int> socket{-1};
  // g_recordNum of this slot: written and read by its receive thread.
  std::atomic<int32_t> recordNum{0};
  // For the depot window: drops since the slot was opened, the steady-clock time of the last
  // reply in ms (0: none yet), and who else hears the slot's status besides its page.
  std::atomic<int> dropCount{0};
  std::atomic<int64_t> lastReplyMs{0};
  std::atomic<StatusSink*> watcher{nullptr};
  RecordRoutes records;
  NetworkRoutes network;

  // Written by openDeviceSlot only while no thread of the slot runs.
  uint32_t address = 0;  // network order
  uint16_t port = 0;
  int timeoutMs = 1000;
  std::string ipText = " ";
  std::shared_ptr<DevicePage> page;

  int sendPacket(PacketHeader header, ByteView payload) override;
  RecordRoutes* recordRoutes() override { return &records; }
  NetworkRoutes* networkRoutes() override { return &network; }
  // The identity of the link that is up; null while none is (a dropped link's is forgotten).
  std::shared_ptr<LinkIdentity> identity() const;
  void setIdentity(std::shared_ptr<LinkIdentity> identity);
  // Closes the link as the receive thread does at its end: wakes the reader, marks the socket -1.
  void dropLink(int fd);
  // Sleeps up to ms; returns false at once when the slot is told to stop.
  bool pause(int ms);
  // Ends a pause or a connect attempt of the slot's thread; stays signalled until the slot is opened again.
  void wake();
  bool inUse() const { return index.load() != -1; }

 private:
  friend class SlotTable;
  void rearm();                       // clears the stop signal of the slot's previous use
  mutable std::mutex identityMutex_;  // guards identity_, set by the slot's threads, read by any
  std::shared_ptr<LinkIdentity> identity_;
  std::mutex sendMutex_;  // serialises writes, and guards the descriptor against close
  std::mutex sleepMutex_;
  std::condition_variable sleepCv_;
  platform::WakeSignal wake_;  // signalled once the slot is told to stop: a connect in progress watches it
  std::thread thread_;
  std::atomic<bool> threadRunning_{false};
};

class SlotTable {
 public:
  using PageFactory = std::function<std::shared_ptr<DevicePage>(int slot)>;
  enum class OpenResult { Opened, SameIp, Full, ThreadFailed, BadAddress };

  SlotTable(MainWindowSink& window, Timings timings = {});
  ~SlotTable();
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;

  OpenResult openDeviceSlot(const std::string& ipText, uint16_t port, const PageFactory& makePage);
  // The slot half of REMOVE_DEVICE_PAGE: free, stop, close.
  void releaseSlot(int slot);
  DeviceSlot& slot(int i) { return slots_[static_cast<size_t>(i)]; }
  const Timings& timings() const { return timings_; }

  // Shutdown in two halves so the UI thread can keep serving synchronous calls between them.
  void stopAll();
  bool allThreadsEnded() const;
  void joinAll();
  int runningThreads() const;
  // Runs on a connection thread right before each connect attempt; tests land a release there.
  void setBeforeConnect(std::function<void(int slot)> fn) { beforeConnect_ = std::move(fn); }
  // Each link reads its device's identity for the records archive; set before any slot is opened.
  void setReadIdentity(bool read) { readIdentity_ = read; }

 private:
  void connectionThread(int s);
  // While the link on fd is up: its polls and its first pictures, on the connection thread.
  void keepPolling(DeviceSlot& slot, int fd);
  std::array<DeviceSlot, SLOT_COUNT> slots_;
  MainWindowSink& window_;
  Timings timings_;
  std::atomic<int> firstConnectionPending_{1};
  std::function<void(int)> beforeConnect_;  // set before any slot is opened
  bool readIdentity_ = false;               // the same
};

}  // namespace tarvo
