#pragma once
// One device reply to an upload (9, 10, 21, 22), handled the same way for every kind: block 0
// starts the upload of the file the page holds, the end mark carries the result, anything else
// draws the next block. A reply for an upload that is not running, or that the page no longer
// holds a file for, changes nothing.
#include <memory>

#include "link/Connection.h"

namespace tarvo {

struct UploadStep {
  enum Kind {
    Ignored,     // no upload of this code is running: nothing was sent
    BlockSent,   // the next block went out (empty once every byte was sent)
    Finished,    // the final reply: `result` holds the device's answer
    FileFailed,  // the file could not be read any more: the upload is over, nothing was sent
  };
  Kind kind = Ignored;
  int32_t result = 0;
  int32_t bytesSent = 0;
  int32_t total = 0;
  // The file the finished transfer read (the page lets go of it only if it still holds that one).
  std::shared_ptr<const UploadSource> file;
};

// `held` is the file the page holds for this upload now (null: none, or given up). The running
// transfer keeps sending the file it started with, even when a new press holds another.
UploadStep stepUpload(Connection& c, const PacketHeader& h, ByteView payload,
                      std::shared_ptr<const UploadSource> held);

}  // namespace tarvo
