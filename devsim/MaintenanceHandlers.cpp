// Log, erase, restart, factory reset and the two upgrades.
#include "devsim/SimDevice.h"

namespace tarvo::sim {

namespace {

using Out = std::vector<Reply>;

Bytes int32Payload(int32_t v) {
  Bytes b(4);
  put<int32_t>(b, 0, v);
  return b;
}

LinkAction upgradeStep(SimDevice& d, const PacketHeader& h, ByteView p, Out& out) {
  MaintenanceSim& m = d.maintenance;
  if (!m.answerUploads) return {};
  if (h.block == 0) {  // the opening packet announces the length
    m.uploadCode = h.code;
    m.announced = p.i32(0);
    m.received.clear();
    m.extraAckSent = false;
    out.push_back({d.reply(h.code, {}, 0, 0)});
    return {};
  }
  if (m.uploadCode != h.code) return {};  // a block without an opening packet
  if (h.block == 3 && d.takeFault(Fault::RestartMidUpload)) {
    // The device goes down a few blocks in: no reply, the link drops, and it is away for a while.
    m.uploadCode = 0;
    m.received.clear();
    LinkAction a;
    a.close = true;
    a.refuseMs = m.restartRefuseMs;
    return a;
  }
  m.received.insert(m.received.end(), p.data, p.data + p.size);
  bool complete = static_cast<int64_t>(m.received.size()) >= m.announced;
  if (!complete || (m.extraAck && !m.extraAckSent)) {
    if (complete) m.extraAckSent = true;
    out.push_back({d.reply(h.code, {}, 0, h.block)});
    return {};
  }
  int32_t result = static_cast<int64_t>(m.received.size()) == m.announced ? m.upgradeResult : 0;
  Bytes final = d.reply(h.code, int32Payload(result), 0, h.block, END_MARK);
  if (m.resultDelayMs > 0) {
    // Writing the image: the device goes on answering polls, and the result comes later.
    m.pendingResult = std::move(final);
    m.resultDueMs = d.uptimeMs() + m.resultDelayMs;
  } else {
    out.push_back({std::move(final)});
  }
  m.lastUpload = m.received;
  m.lastUploadCode = m.uploadCode;
  m.uploadCode = 0;
  ++m.uploadsFinished;
  return {};
}

}  // namespace

void installMaintenanceHandlers(SimDevice::HandlerTable& t) {
  t[CMD_LOAD_LOG] = [](SimDevice& d, const PacketHeader&, ByteView, Out& out) {
    const std::string& log = d.maintenance.log;
    out.push_back({d.reply(CMD_LOAD_LOG, ByteView(reinterpret_cast<const uint8_t*>(log.data()), log.size()))});
    return LinkAction{};
  };
  t[CMD_ERASE_RECORDS] = [](SimDevice& d, const PacketHeader&, ByteView, Out& out) {
    if (d.maintenance.eraseResult == 1) d.records.eraseRecords();
    out.push_back({d.reply(CMD_ERASE_RECORDS, int32Payload(d.maintenance.eraseResult))});
    return LinkAction{};
  };
  auto restart = [](SimDevice& d, const PacketHeader& h, ByteView, Out& out) {
    out.push_back({d.reply(h.code, int32Payload(1))});
    LinkAction a;
    a.close = true;
    a.refuseMs = d.maintenance.restartRefuseMs;
    return a;
  };
  t[CMD_RESTART] = restart;
  t[CMD_FACTORY_RESET] = restart;
  t[CMD_SYSTEM_UPGRADE] = upgradeStep;
  t[CMD_SCRIPT_UPGRADE] = upgradeStep;
}

}  // namespace tarvo::sim
