#pragma once
// Takes downloads off the receive threads and stores them in the archive on a thread
// of its own, so neither the file of a download nor the window waits for the archive.
// With a spool folder every download is first written there, before the operator hears
// "Download is done!", and removed once its store has committed: entries left by a killed
// client, or by an archive that could not be written, are stored at the next start and
// every minute, a failed store tried again after growing pauses.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "archive/ArchiveStore.h"
#include "link/Bytes.h"
#include "link/LinkIdentity.h"

namespace tarvo {

struct FeedOptions {
  std::string spoolFolder;      // empty: downloads wait in memory only
  int rescanMs = 60000;         // how often the folder is looked at for entries left there
  int firstRetryMs = 5000;      // after a failed store; doubled after each failure up to
  int longestRetryMs = 300000;  // this
};

class ArchiveFeed {
 public:
  using Opener = std::function<std::unique_ptr<ArchiveStore>()>;
  // Called on the feed's thread with the reason, when a download could not be stored.
  using FailureNotice = std::function<void(const std::string& reason)>;

  // The store is opened at the first download, and again after a failure to open it.
  ArchiveFeed(Opener open, FailureNotice onFailure, FeedOptions options = {});
  ~ArchiveFeed();  // tries once more what is queued, then ends its thread; the spool keeps the rest
  ArchiveFeed(const ArchiveFeed&) = delete;
  ArchiveFeed& operator=(const ArchiveFeed&) = delete;

  // Takes the whole records of the payload (at most `recordNum`), decoded, writes them to the
  // spool and returns; without a spool they wait in memory. The device is archived with the MAC
  // and Device ID `identity` tells, waited for on the feed's thread up to its deadline; when it
  // tells none, as its address.
  void submit(const ArchiveDevice& device, std::shared_ptr<const LinkIdentity> identity, ByteView payload,
              int32_t recordNum);
  void submit(const ArchiveDevice& device, ByteView payload, int32_t recordNum) {
    submit(device, nullptr, payload, recordNum);
  }
  // Returns when every download submitted so far (and every spool entry found) has been
  // stored or has failed at least once.
  void waitIdle();
  // Called on the feed's thread after each store (the notice of conflicts). The feed's thread may
  // already be storing what an earlier run left in the spool, so the notices are set under its lock.
  void setStoredNotice(std::function<void(const ArchiveDevice&, const StoreResult&)> fn);
  // Called once while stores keep failing, with the devices whose downloads wait (", " between).
  void setWaitingNotice(std::function<void(const std::string& devices)> fn);

 private:
  struct Job {
    ArchiveDevice device;
    std::shared_ptr<const LinkIdentity> identity;
    std::vector<CountRecord> records;  // not spooled: decoded here, not copied; spooled: empty, stored from its file
    std::string spoolFile;             // empty: not spooled
    bool tried = false;
  };
  void run();
  bool storeOne(Job& job);
  void findSpooled();  // feed's thread, lock held

  Opener open_;
  FailureNotice onFailure_;
  FeedOptions options_;
  std::function<void(const ArchiveDevice&, const StoreResult&)> onStored_;
  std::function<void(const std::string&)> onWaiting_;
  std::unique_ptr<ArchiveStore> store_;  // the feed's thread only
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  std::set<std::string> queuedFiles_;  // spool files in jobs_
  bool busy_ = false;
  bool stop_ = false;
  bool fresh_ = false;  // a download came in: try at once, whatever the pause
  std::thread thread_;
};

// The process's feed, set by the main window; null while the archive is off.
ArchiveFeed* archiveFeed();
void setArchiveFeed(ArchiveFeed* feed);

}  // namespace tarvo
