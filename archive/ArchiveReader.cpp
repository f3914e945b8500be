#include "archive/ArchiveReader.h"

#include <chrono>

#include "platform/Process.h"

namespace tarvo {

ArchiveReader::ArchiveReader(std::unique_ptr<ArchiveStore> store) : store_(std::move(store)) {
  thread_ = std::thread([this] { run(); });
}

ArchiveReader::ArchiveReader(Opener open, std::function<void(const std::string&)> failed)
    : open_(std::move(open)), failed_(std::move(failed)) {
  running_ = true;  // the opening counts as a job: the destructor waits for it
  thread_ = std::thread([this] { run(); });
}

ArchiveReader::~ArchiveReader() {
  std::unique_lock<std::mutex> lock(mutex_);
  stop_ = true;
  jobs_.clear();
  wake_.notify_all();
  // A query that began just after an interrupt would miss it: ask again until the job is over.
  while (running_) {
    if (store_) store_->interrupt();
    wake_.wait_for(lock, std::chrono::milliseconds(2));
  }
  lock.unlock();
  thread_.join();
}

void ArchiveReader::post(Job job, int lane) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lane != NO_LANE)
    for (auto& waiting : jobs_)
      if (waiting.first == lane) {
        waiting.second = std::move(job);
        return;
      }
  jobs_.emplace_back(lane, std::move(job));
  wake_.notify_all();
}

void ArchiveReader::run() {
  // Below the window's own thread: a long query gives way whenever the window has work.
  platform::lowerThisThreadPriority();
  if (open_) {
    std::unique_ptr<ArchiveStore> store;
    std::string why;
    try {
      store = open_();
    } catch (const ArchiveError& e) {
      why = e.what();
    }
    bool tell = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      store_ = std::move(store);
      unusable_ = !store_;
      running_ = false;
      tell = unusable_ && !stop_;
      wake_.notify_all();
    }
    if (tell && failed_) failed_(why);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    if (unusable_) {
      jobs_.clear();
      continue;
    }
    Job job = std::move(jobs_.front().second);
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    job(*store_);  // a job catches its own ArchiveError: it knows what to tell
    lock.lock();
    running_ = false;
    wake_.notify_all();
  }
}

}  // namespace tarvo
