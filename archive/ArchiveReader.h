#pragma once
// Runs the archive window's queries on a thread of its own, so a long range or a slow server
// never holds up the window. Jobs run one after another in the order given; a job put in a
// lane replaces that lane's job still waiting (a newer range makes the older one moot).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "archive/ArchiveStore.h"

namespace tarvo {

class ArchiveReader {
 public:
  using Job = std::function<void(ArchiveStore&)>;
  static constexpr int NO_LANE = -1;

  using Opener = std::function<std::unique_ptr<ArchiveStore>()>;
  explicit ArchiveReader(std::unique_ptr<ArchiveStore> store);
  // Opens the store on the reader's thread first (a server may be slow to answer); when that
  // fails, `failed` is called there with the reason and no job runs.
  ArchiveReader(Opener open, std::function<void(const std::string&)> failed);
  // Drops what waits, interrupts the running query and ends the thread.
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  void post(Job job, int lane = NO_LANE);

 private:
  void run();

  Opener open_;
  std::function<void(const std::string&)> failed_;
  std::unique_ptr<ArchiveStore> store_;  // used on the reader's thread only (interrupt aside); set under mutex_
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<int, Job>> jobs_;
  bool stop_ = false;
  bool running_ = false;
  bool unusable_ = false;  // the store could not be opened
  std::thread thread_;
};

}  // namespace tarvo
