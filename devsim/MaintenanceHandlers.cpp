// Log, erase, restart, factory reset and the two upgrades.
#include <algorithm>
#include <cstring>

#include "devsim/SimDevice.h"

namespace tarvo::sim {

namespace {

using Out = std::vector<Reply>;

Bytes int32Payload(int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);  // not put(): its resize path, inlined here, trips a false -Warray-bounds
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
    pushUploadAck(d, h.code, 0, out);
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
    pushUploadAck(d, h.code, h.block, out);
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

void pushUploadAck(SimDevice& d, uint32_t code, int16_t block, Out& out) {
  MaintenanceSim& m = d.maintenance;
  Bytes ack = d.reply(code, {}, 0, block);
  if (m.holdAckOfBlock > 0 && block == m.holdAckOfBlock) {
    m.heldAcks.insert(m.heldAcks.end(), ack.begin(), ack.end());
    return;
  }
  // The copies go out as one write: a flood of a few megabytes, not a system call each.
  Bytes all;
  all.reserve(ack.size() * static_cast<size_t>(std::max(1, m.ackCopies)));
  for (int i = 0; i < std::max(1, m.ackCopies); ++i) all.insert(all.end(), ack.begin(), ack.end());
  out.push_back({std::move(all)});
}

void pushDueUploadAcks(SimDevice& d, Out& out) {
  MaintenanceSim& m = d.maintenance;
  if (m.holdAckOfBlock == 0 && !m.heldAcks.empty()) {
    out.push_back({std::move(m.heldAcks)});
    m.heldAcks.clear();
  }
  for (auto [code, block] : m.unaskedAcks) out.push_back({d.reply(code, {}, 0, block)});
  m.unaskedAcks.clear();
}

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
