#pragma once
// Takes downloads off the receive threads and stores them in the archive on a thread
// of its own, so neither the file of a download nor the window waits for the archive.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "archive/ArchiveStore.h"
#include "link/Bytes.h"

namespace tarvo {

class ArchiveFeed {
 public:
  using Opener = std::function<std::unique_ptr<ArchiveStore>()>;
  // Called on the feed's thread with the reason, when a download could not be stored.
  using FailureNotice = std::function<void(const std::string& reason)>;

  // The store is opened at the first download, and again after a failure to open it.
  ArchiveFeed(Opener open, FailureNotice onFailure);
  ~ArchiveFeed();  // stores what is queued, then ends its thread
  ArchiveFeed(const ArchiveFeed&) = delete;
  ArchiveFeed& operator=(const ArchiveFeed&) = delete;

  // Takes the whole records of the payload (at most `recordNum`), decoded, and returns at once.
  void submit(const ArchiveDevice& device, ByteView payload, int32_t recordNum);
  // Returns when every download submitted so far has been stored or has failed.
  void waitIdle();

 private:
  struct Job {
    ArchiveDevice device;
    std::vector<CountRecord> records;  // decoded here rather than copied: one copy of a download, not two
  };
  void run();
  void storeOne(const Job& job);

  Opener open_;
  FailureNotice onFailure_;
  std::unique_ptr<ArchiveStore> store_;  // the feed's thread only
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// The process's feed, set by the main window; null while the archive is off.
ArchiveFeed* archiveFeed();
void setArchiveFeed(ArchiveFeed* feed);

}  // namespace tarvo
