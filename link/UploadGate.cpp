/*
 * Holds at most one claimed upload, named by a ticket that rises with each claim. claim() records
 * the file, start() hands it out once, progress() notes how far it went and release() clears it.
 * Calls with an outdated ticket change nothing, so a transfer that lost its claim cannot disturb
 * its successor.
 */
#include "link/UploadGate.h"

namespace tarvo {

std::optional<UploadGate::Running> UploadGate::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_ || !held_->refusing) return std::nullopt;
  // Asking allSent first lets an empty file, whose total is 0, reach 100. The product needs 64
  // bits: sent * 100 outgrows 32 bits at about 21 MB.
  int percent = held_->allSent     ? 100
                : held_->total > 0 ? static_cast<int>(static_cast<int64_t>(held_->sent) * 100 / held_->total)
                                   : 0;
  return Running{held_->kind, percent};
}

uint64_t UploadGate::claim(UploadKind kind, std::shared_ptr<const UploadSource> file) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ && held_->refusing) return 0;
  int64_t size = file ? file->size() : 0;
  Held h{++lastTicket_, kind, std::move(file), linksClosed_};
  h.total = size < 0 ? 0 : size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
  // Replaces a claim that stopped refusing; its old ticket no longer matches from here on.
  held_ = std::move(h);
  return held_->ticket;
}

bool UploadGate::release(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_ || held_->ticket != ticket) return false;
  held_.reset();
  return true;
}

void UploadGate::stopRefusing(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ && held_->ticket == ticket) held_->refusing = false;
}

void UploadGate::notAnnounced(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ && held_->ticket == ticket) held_->startable = false;
}

bool UploadGate::holds(uint64_t ticket) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ && held_->ticket == ticket;
}

std::optional<UploadKind> UploadGate::kindOf(uint64_t ticket) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_ || held_->ticket != ticket) return std::nullopt;
  return held_->kind;
}

uint64_t UploadGate::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ ? held_->ticket : 0;
}

uint64_t UploadGate::linkOpened() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return linksClosed_;
}

void UploadGate::linkClosed(uint64_t link) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts each link once, as a repeated call finds the number moved on. After link 0 closes, a
  // claim bears 1, the number the next link gets from linkOpened.
  if (link == linksClosed_) ++linksClosed_;
}

UploadGate::Start UploadGate::start(UploadKind kind, uint64_t link) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An announce made on an earlier link was never seen by this one: a device that says block 0
  // here is not answered with a file nobody announced to it.
  if (!held_ || held_->kind != kind || held_->started || !held_->startable || held_->link != link) return {};
  // A repeated block 0 now gets an empty Start, so the file is not begun twice.
  held_->started = true;
  return {held_->ticket, held_->file};
}

void UploadGate::progress(uint64_t ticket, int32_t bytesSent, bool allSent) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_ || held_->ticket != ticket) return;
  held_->sent = bytesSent;
  held_->allSent = allSent;
}

}  // namespace tarvo
