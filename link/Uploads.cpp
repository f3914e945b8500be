#include "link/Uploads.h"

#include "app/Texts.h"
#include "link/Requests.h"
#include "link/Trace.h"

namespace tarvo {

UploadStep stepUpload(Connection& c, const PacketHeader& h, ByteView payload) {
  UploadGate& gate = c.page.uploads();
  UploadState& u = c.upload(h.code);
  UploadStep step;
  if (u.running() && !gate.holds(u.ticket)) {
    u.finish();  // given up by the page, or a newer upload took the device: not acted on
    trace(format("upload %u was given up: reply ignored\n", h.code));
  }
  bool starting = false;
  if (h.block == 0 && !u.running()) {
    UploadGate::Start s = gate.start(static_cast<UploadKind>(h.code), c.link);
    if (s.file) {
      u.start(std::move(s.file), s.ticket);
      starting = true;
    }
  }
  if (!u.running()) {
    // A device answering an upload nobody announced on this link (or one already over) is not believed.
    trace(format("reply %u block %d to no running upload: ignored\n", h.code, h.block));
    return step;
  }
  step.ticket = u.ticket;
  step.total = u.expectedTotal;
  if (h.endMark == END_MARK) {
    step.kind = UploadStep::Finished;
    step.result = payload.i32(0);
    step.bytesSent = u.byteCount;
    gate.release(u.ticket);
    u.finish();
    return step;
  }
  // No trace here: a flood of copies must cost no more than reading them.
  if (!starting && !u.takeAcknowledgement(h.block)) return step;
  UploadState::Chunk chunk = u.takeChunk();
  uint8_t block[UPLOAD_BLOCK_SIZE];
  if (chunk.length > 0 && !u.source->read(chunk.offset, block, static_cast<size_t>(chunk.length))) {
    trace(format("upload %u: the file could not be read at %d\n", h.code, chunk.offset));
    step.kind = UploadStep::FileFailed;
    gate.release(u.ticket);
    u.finish();
    return step;
  }
  sendUploadBlock(c.slot, h.code, chunk.block, ByteView(block, static_cast<size_t>(chunk.length)));
  gate.progress(u.ticket, u.byteCount, u.allSent());
  step.kind = UploadStep::BlockSent;
  step.bytesSent = u.byteCount;
  return step;
}

}  // namespace tarvo
