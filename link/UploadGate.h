#pragma once
// One upload per device at a time (9, 10, 21, 22). A button claims the device for its file before
// the announce goes out; the receive thread starts sending that file only on the announce's
// acknowledgement on the link it went out on, and drops a transfer whose claim is gone. A reply
// thus acts only for the upload that asked for it. Any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "link/TransferState.h"
#include "link/UploadSource.h"

namespace tarvo {

class UploadGate {
 public:
  // What holds the device and how far it got (100 once every byte went out).
  struct Running {
    UploadKind kind;
    int percent;
  };
  // The upload a new press must not disturb; none when the device is free for one.
  std::optional<Running> running() const;
  // Claims the device for `file`: a ticket (never 0), or 0 while another upload holds it.
  uint64_t claim(UploadKind kind, std::shared_ptr<const UploadSource> file);
  // The upload is over (its result came, or it was given up); false when `ticket` was not held.
  bool release(uint64_t ticket);
  // The page stopped waiting for the result: a new press may take the device over. Until one
  // does, the result is still taken when it comes.
  void stopRefusing(uint64_t ticket);
  // The announce could not be sent (the link was down): no acknowledgement may start the file.
  void notAnnounced(uint64_t ticket);
  bool holds(uint64_t ticket) const;
  std::optional<UploadKind> kindOf(uint64_t ticket) const;
  uint64_t current() const;  // the ticket held, 0 when none

  // Receive thread: each connection goes by the number of links closed before it, so a claim
  // belongs to the link up when it was made, or, made between links, to the next one (its
  // announce can go out on no other).
  uint64_t linkOpened() const;
  void linkClosed(uint64_t link);
  struct Start {
    uint64_t ticket = 0;
    std::shared_ptr<const UploadSource> file;  // null: nothing to start
  };
  // An acknowledgement with block 0 of `kind` on `link`: the claimed file, once, when its announce
  // went out on that link.
  Start start(UploadKind kind, uint64_t link);
  void progress(uint64_t ticket, int32_t bytesSent, bool allSent);

 private:
  struct Held {
    uint64_t ticket;
    UploadKind kind;
    std::shared_ptr<const UploadSource> file;
    uint64_t link;  // the link its announce goes out on
    bool startable = true;
    bool started = false;
    bool refusing = true;
    int32_t total = 0;
    int32_t sent = 0;
    bool allSent = false;
  };
  mutable std::mutex mutex_;  // guards everything below
  std::optional<Held> held_;
  uint64_t lastTicket_ = 0;
  uint64_t linksClosed_ = 0;
};

}  // namespace tarvo
