#include "archive/ArchiveFeed.h"

#include <atomic>
#include <chrono>

#include "archive/ArchiveSpool.h"
#include "archive/ArchiveTexts.h"
#include "files/ReadFile.h"
#include "platform/Files.h"

namespace tarvo {

namespace {
std::atomic<ArchiveFeed*> g_feed{nullptr};  // set on the UI thread while no download is under way
}  // namespace

ArchiveFeed* archiveFeed() { return g_feed.load(); }
void setArchiveFeed(ArchiveFeed* feed) { g_feed.store(feed); }

ArchiveFeed::ArchiveFeed(Opener open, FailureNotice onFailure, FeedOptions options)
    : open_(std::move(open)), onFailure_(std::move(onFailure)), options_(std::move(options)) {
  {
    // What a previous run left is queued before the first download of this one.
    std::lock_guard<std::mutex> lock(mutex_);
    findSpooled();
  }
  thread_ = std::thread([this] { run(); });
}

void ArchiveFeed::setStoredNotice(std::function<void(const ArchiveDevice&, const StoreResult&)> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  onStored_ = std::move(fn);
}

void ArchiveFeed::setWaitingNotice(std::function<void(const std::string& devices)> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  onWaiting_ = std::move(fn);
}

ArchiveFeed::~ArchiveFeed() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ArchiveFeed::submit(const ArchiveDevice& device, std::shared_ptr<const LinkIdentity> identity, ByteView payload,
                         int32_t recordNum) {
  Job job{device, std::move(identity), {}, {}, false};
  const size_t count = wholeRecords(payload, recordNum);
  if (!options_.spoolFolder.empty()) {
    SpoolEntry entry{job.device, false, {}};
    if (job.identity) {
      // Written with what the link has told so far; the store itself waits for the rest.
      entry.identityPending = !job.identity->known();
      LinkIdentity::Told told = entry.identityPending ? LinkIdentity::Told{} : job.identity->await();
      entry.device.mac = told.mac;
      entry.device.deviceId = told.deviceId;
    }
    // Decoded as it is written; the store reads it back from the file, so the payload and its
    // records are never in memory at once.
    std::string error;
    std::optional<std::string> file = writeSpoolEntry(options_.spoolFolder, entry, payload, count, error);
    if (file)
      job.spoolFile = *file;
    else if (onFailure_)
      onFailure_(spoolNotWrittenText(error));  // still stored from memory
  }
  if (job.spoolFile.empty()) {
    job.records.reserve(count);
    for (size_t i = 0; i < count; ++i) job.records.push_back(recordAt(payload, i));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!job.spoolFile.empty()) queuedFiles_.insert(job.spoolFile);
    jobs_.push_back(std::move(job));
    fresh_ = true;
  }
  wake_.notify_one();
}

void ArchiveFeed::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] {
    if (busy_) return false;
    for (const Job& j : jobs_)
      if (!j.tried) return false;
    return true;
  });
}

void ArchiveFeed::findSpooled() {
  if (options_.spoolFolder.empty()) return;
  for (const std::string& file : pendingSpoolFiles(options_.spoolFolder)) {
    if (queuedFiles_.count(file)) continue;
    std::optional<SpoolEntry> entry = readSpoolFile(file);
    if (!entry) {
      // Not written by this client, or damaged: kept for a person to look at, never stored.
      setSpoolFileAside(file);
      if (onFailure_) onFailure_(spoolUnreadableText(file));
      continue;
    }
    Job job{entry->device, nullptr, {}, file, false};  // its records are read again when it is stored
    if (entry->identityPending) job.device.mac.clear(), job.device.deviceId.clear();
    queuedFiles_.insert(file);
    jobs_.push_back(std::move(job));
  }
}

void ArchiveFeed::run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mutex_);
  Clock::time_point nextScan = Clock::now() + std::chrono::milliseconds(options_.rescanMs);
  Clock::time_point retryAt = Clock::now();
  int pauseMs = options_.firstRetryMs;
  bool waitingTold = false;
  for (;;) {
    if (!stop_ && !fresh_ && (jobs_.empty() || Clock::now() < retryAt)) {
      Clock::time_point until = jobs_.empty() ? nextScan : std::min(nextScan, retryAt);
      wake_.wait_until(lock, until, [&] { return stop_ || fresh_; });
    }
    if (Clock::now() >= nextScan) {
      findSpooled();
      nextScan = Clock::now() + std::chrono::milliseconds(options_.rescanMs);
    }
    const bool stopping = stop_;
    const bool now = stopping || fresh_ || Clock::now() >= retryAt;
    fresh_ = false;
    if (jobs_.empty()) {
      if (stopping) return;
      continue;
    }
    if (!now) continue;
    // In order, each tried once; after a retry has failed (the archive is away) the others
    // that failed before wait too, and only a download not tried yet gets its first attempt.
    bool failed = false, retryFailed = false;
    busy_ = true;
    std::deque<Job> round;
    round.swap(jobs_);
    std::deque<Job> left;
    while (!round.empty()) {
      Job job = std::move(round.front());
      round.pop_front();
      if (retryFailed && job.tried) {
        left.push_back(std::move(job));
        continue;
      }
      lock.unlock();
      const bool stored = storeOne(job);
      lock.lock();
      if (stored) {
        queuedFiles_.erase(job.spoolFile);
        continue;
      }
      failed = true;
      if (job.tried) retryFailed = true;
      job.tried = true;
      left.push_back(std::move(job));
    }
    // Downloads that came in meanwhile go after those waiting longer.
    for (Job& j : jobs_) left.push_back(std::move(j));
    jobs_.swap(left);
    busy_ = false;
    idle_.notify_all();
    if (stopping) return;  // what is left stays in the spool for the next start
    if (!failed) {
      pauseMs = options_.firstRetryMs;
      waitingTold = false;
      continue;
    }
    retryAt = Clock::now() + std::chrono::milliseconds(pauseMs);
    pauseMs = std::min(pauseMs * 2, options_.longestRetryMs);
    if (retryFailed && !waitingTold && onWaiting_) {
      std::set<std::string> names;
      for (const Job& j : jobs_) names.insert(j.device.identified() ? j.device.mac : j.device.address);
      std::string list;
      for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
      waitingTold = true;
      const auto tell = onWaiting_;
      lock.unlock();
      tell(list);
      lock.lock();
    }
  }
}

bool ArchiveFeed::storeOne(Job& job) {
  if (job.identity) {
    LinkIdentity::Told told = job.identity->await();
    job.device.mac = told.mac;
    job.device.deviceId = told.mac.empty() ? std::string() : told.deviceId;
    job.identity.reset();  // settled: a retry stores under the same identity
  }
  const bool spooled = !job.spoolFile.empty();
  // A spooled job is read whole once to check it, keeping none of its records, then stored from
  // its file as it is read again: a download's records are never all in memory here.
  if (spooled && !readSpoolFile(job.spoolFile, [](const CountRecord&) {})) {
    // Changed or gone since it was written: kept aside for a person, never stored.
    setSpoolFileAside(job.spoolFile);
    if (onFailure_) onFailure_(spoolUnreadableText(job.spoolFile));
    return true;
  }
  const std::string& file = job.spoolFile;
  auto fromFile = [&file](const RecordFn& fn) {
    // Changed between the two readings: nothing is stored, and the next attempt sets it aside.
    if (!readSpoolFile(file, fn)) throw ArchiveError(spoolUnreadableText(file));
  };
  try {
    if (!store_) store_ = open_();
    StoreResult r = spooled ? store_->storeWalked(job.device, fromFile) : store_->store(job.device, job.records);
    if (!job.spoolFile.empty()) {
      platform::removeFile(job.spoolFile);  // committed: the entry has done its work
    }
    std::function<void(const ArchiveDevice&, const StoreResult&)> told;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      told = onStored_;
    }
    if (told) told(job.device, r);
    return true;
  } catch (const std::exception& e) {
    // A file that went bad or a server that went away is opened afresh for the next attempt.
    store_.reset();
    if (!job.tried && onFailure_) onFailure_(e.what());
    return false;
  }
}

}  // namespace tarvo
