// Replies of the maintenance commands: log (16), erase (18), system and script upgrade (21, 22).
#include "app/Texts.h"
#include "link/Dispatch.h"
#include "link/Trace.h"
#include "link/Uploads.h"
#include "livepage/ProcessCtrl.h"

namespace tarvo {

void onLog(Connection& c, const PacketHeader&, ByteView p) { c.page.maintenance().onLog(p); }

// The result is the 32-bit integer at offset 0 of the payload.
void onEraseResult(Connection& c, const PacketHeader&, ByteView p) { c.page.maintenance().onEraseResult(p.i32(0)); }

// Serves both upgrade commands: stepUpload advances the transfer, and its outcome decides what the
// page is told. A code other than CMD_SYSTEM_UPGRADE counts as Script, so this handler must not be
// given further commands without extending that choice.
void onUpgradeStep(Connection& c, const PacketHeader& h, ByteView p) {
  auto kind = h.code == CMD_SYSTEM_UPGRADE ? UploadKind::System : UploadKind::Script;
  MaintenanceSink& page = c.page.maintenance();
  UploadStep step = stepUpload(c, h, p);
  switch (step.kind) {
    case UploadStep::Ignored:
      return;
    case UploadStep::Finished:
      page.onUploadFinished(kind, step.result);
      return;
    case UploadStep::FileFailed:
      page.onUploadFinished(kind, 0);  // the device got part of the file: the update failed
      return;
    case UploadStep::BlockSent:
      break;
  }
  // Only BlockSent gets this far; the other outcomes have returned, so progress is never reported
  // after a finish from the same reply.
  const UploadState& u = c.upload(h.code);
  if (kind == UploadKind::System) {
    // Only the system upload moves this shared position; a script upload just traces its counters.
    g_processCtrl.curPos = u.byteCount;
    trace(format("curLen = %d  g_processCtrl.curPos = %d g_processCtrl.maxV = %d\n", u.byteCount,
                 g_processCtrl.curPos.load(), g_processCtrl.maxV.load()));
  } else {
    trace(format("shellLen = %d blockNo = %d\n", u.byteCount, u.blockCounter));
  }
  page.onUploadProgress(kind, step.ticket, step.bytesSent, step.total);
}

}  // namespace tarvo
