#pragma once
// One device reply to an upload (9, 10, 21, 22), handled the same way for every kind: block 0
// starts the upload the page claimed, when its announce went out on this link; the end mark
// carries the result; any other acknowledgement draws the next block, once per block number. A
// reply for an upload that is not running, or that the page no longer holds, changes nothing.
#include <memory>

#include "link/Connection.h"

namespace tarvo {

struct UploadStep {
  enum Kind {
    Ignored,     // no upload of this code is running, or the block number was answered already
    BlockSent,   // the next block went out (empty once every byte was sent)
    Finished,    // the final reply: `result` holds the device's answer
    FileFailed,  // the file could not be read any more: the upload is over, nothing was sent
  };
  Kind kind = Ignored;
  int32_t result = 0;
  int32_t bytesSent = 0;
  int32_t total = 0;
  uint64_t ticket = 0;  // the page's upload the reply belonged to
};

// A running transfer keeps sending the file it started with; the page's claim on the device
// (c.page.uploads()) is released here when the upload ends.
UploadStep stepUpload(Connection& c, const PacketHeader& h, ByteView payload);

}  // namespace tarvo
