#include "archive/ArchiveFeed.h"

#include <atomic>

namespace tarvo {

namespace {
std::atomic<ArchiveFeed*> g_feed{nullptr};  // set on the UI thread while no download is under way
}

ArchiveFeed* archiveFeed() { return g_feed.load(); }
void setArchiveFeed(ArchiveFeed* feed) { g_feed.store(feed); }

ArchiveFeed::ArchiveFeed(Opener open, FailureNotice onFailure)
    : open_(std::move(open)), onFailure_(std::move(onFailure)), thread_([this] { run(); }) {}

ArchiveFeed::~ArchiveFeed() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ArchiveFeed::submit(const ArchiveDevice& device, ByteView payload, int32_t recordNum) {
  Job job{device, {}};
  const size_t count = wholeRecords(payload, recordNum);
  job.records.reserve(count);
  for (size_t i = 0; i < count; ++i) job.records.push_back(recordAt(payload, i));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ArchiveFeed::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void ArchiveFeed::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping with nothing left
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    storeOne(job);
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

void ArchiveFeed::storeOne(const Job& job) {
  try {
    if (!store_) store_ = open_();
    store_->store(job.device, job.records);
  } catch (const std::exception& e) {
    // A file that went bad or a server that went away is opened afresh for the next download.
    store_.reset();
    if (onFailure_) onFailure_(e.what());
  }
}

}  // namespace tarvo
