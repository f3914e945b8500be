#include "link/Uploads.h"

#include "app/Texts.h"
#include "link/Requests.h"
#include "link/Trace.h"

namespace tarvo {

UploadStep stepUpload(Connection& c, const PacketHeader& h, ByteView payload,
                      std::shared_ptr<const UploadSource> held) {
  UploadState& u = c.upload(h.code);
  UploadStep step;
  if (h.block == 0 && held) u.start(held);
  if (u.running() && !held) {
    u.finish();  // the page gave the upload up: what the device says now is not acted on
    trace(format("upload %u was given up: reply ignored\n", h.code));
    return step;
  }
  if (!u.running()) {
    // A device answering an upload nobody started (or one already over) is not believed.
    trace(format("reply %u block %d to no running upload: ignored\n", h.code, h.block));
    return step;
  }
  step.total = u.expectedTotal;
  if (h.endMark == END_MARK) {
    step.kind = UploadStep::Finished;
    step.result = payload.i32(0);
    step.bytesSent = u.byteCount;
    step.file = std::move(u.source);
    u.finish();
    return step;
  }
  UploadState::Chunk chunk = u.takeChunk();
  uint8_t block[UPLOAD_BLOCK_SIZE];
  if (chunk.length > 0 && !u.source->read(chunk.offset, block, static_cast<size_t>(chunk.length))) {
    trace(format("upload %u: the file could not be read at %d\n", h.code, chunk.offset));
    step.kind = UploadStep::FileFailed;
    step.file = std::move(u.source);
    u.finish();
    return step;
  }
  sendUploadBlock(c.slot, h.code, chunk.block, ByteView(block, static_cast<size_t>(chunk.length)));
  step.kind = UploadStep::BlockSent;
  step.bytesSent = u.byteCount;
  return step;
}

}  // namespace tarvo
