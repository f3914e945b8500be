// Replies of the maintenance commands: log (16), erase (18), system and script upgrade (21, 22).
#include "link/Dispatch.h"
#include "link/Requests.h"
#include "app/Texts.h"
#include "link/Trace.h"
#include "livepage/ProcessCtrl.h"

namespace tarvo {

void onLog(Connection& c, const PacketHeader&, ByteView p) { c.page.maintenance().onLog(p); }

void onEraseResult(Connection& c, const PacketHeader&, ByteView p) { c.page.maintenance().onEraseResult(p.i32(0)); }

void onUpgradeStep(Connection& c, const PacketHeader& h, ByteView p) {
  auto kind = h.code == CMD_SYSTEM_UPGRADE ? UploadKind::System : UploadKind::Script;
  MaintenanceSink& page = c.page.maintenance();
  if (h.block == 0) {
    auto source = page.uploadSource(kind);
    c.transfer.startUpload(source, source ? static_cast<int32_t>(source->size()) : 0);
  }
  if (h.endMark == END_MARK) {
    c.transfer.source.reset();
    page.onUploadFinished(kind, p.i32(0));
    return;
  }
  TransferState::Chunk chunk = c.transfer.takeUploadChunk();
  ByteView data;
  if (chunk.length > 0) data = ByteView(c.transfer.source->data() + chunk.offset, static_cast<size_t>(chunk.length));
  sendUploadBlock(c.slot, h.code, chunk.block, data);
  if (kind == UploadKind::System) {
    g_processCtrl.curPos = c.transfer.byteCount;
    trace(format("curLen = %d  g_processCtrl.curPos = %d g_processCtrl.maxV = %d\n", c.transfer.byteCount,
                 g_processCtrl.curPos.load(), g_processCtrl.maxV.load()));
  } else {
    trace(format("shellLen = %d blockNo = %d\n", c.transfer.byteCount, c.transfer.blockCounter));
  }
  page.onUploadProgress(kind, c.transfer.byteCount);
}

}  // namespace tarvo
