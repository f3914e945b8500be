#pragma once
// Serves simulated devices on loopback, each on its own address and port.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devsim/LinkShape.h"
#include "devsim/SimDevice.h"

namespace tarvo::sim {

class SimServer {
 public:
  SimServer();
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Starts listening at once; returns the port (an ephemeral one when `port` is 0), 0 on failure.
  // Every link of the device carries what it sends and receives at the pace of `shape`.
  uint16_t addDevice(const std::string& address, uint16_t port, std::shared_ptr<SimDevice> device,
                     LinkShape shape = {});
  // Closes every open link of every device (the device stays reachable).
  void dropConnections();
  int openConnections() const { return open_.load(); }
  void stop();

 private:
  struct Listener;
  void acceptLoop(Listener* l);
  void serve(Listener* l, int fd);
  bool writeReplies(int fd, const std::vector<Reply>& replies, const LinkAction& a, ShapedDirection* out);
  // Sleeps in short steps until `t`; false when stopping meanwhile.
  bool waitUntil(ShapedDirection::Clock::time_point t);

  std::atomic<bool> stopping_{false};
  std::atomic<int> open_{0};
  std::mutex mutex_;  // guards listeners_, workers_ and liveFds_
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<std::thread> workers_;
  std::vector<int> liveFds_;
};

}  // namespace tarvo::sim
