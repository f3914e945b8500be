#include "link/Dispatch.h"

#include <array>
#include <chrono>

namespace tarvo {

namespace {

struct Entry {
  uint32_t code;
  ReplyHandler handler;
};

constexpr Entry kTable[] = {
    {1, onDeviceInfo},          {2, onHeartbeat},
    {4, onClock},               {6, onDoorStatus},
    {8, onBackgroundState},     {9, onCameraParamUpload},
    {10, onCameraParamUpload},  {11, onPictureBlock},
    {12, onNetworkParamsWritten}, {13, onNetworkParams},
    {14, onParamsWritten},      {15, onParamRecord},
    {16, onLog},                {17, onRecords},
    {18, onEraseResult},        {19, onRestartAnswer},
    {20, onRestartAnswer},      {21, onUpgradeStep},
    {22, onUpgradeStep},        {24, onPictureBlock},
    {25, onPictureBlock},       {26, onStatusValue},
    {27, onRecordCount},        {28, onCameraParamStatus},
    {41, onGps},                {51, onPictureBlock},
    {254, onFrameCycle},
};

constexpr std::array<ReplyHandler, 256> buildIndex() {
  std::array<ReplyHandler, 256> index{};
  for (const Entry& e : kTable) index[e.code] = e.handler;
  return index;
}

constexpr auto kIndex = buildIndex();

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ReplyHandler replyHandler(uint32_t code) { return code < kIndex.size() ? kIndex[code] : nullptr; }

void dispatchReply(Connection& conn, const PacketHeader& header, ByteView payload) {
  const int64_t readAt = steadyMs();
  // The device answers in order: another reply read now means no record reply owed had begun.
  if (header.code != CMD_RECORDS)
    conn.slot.records.expire(readAt, conn.timings.recordReplyMs, &conn.page.records());
  if (ReplyHandler h = replyHandler(header.code)) h(conn, header, payload);
  conn.slot.records.credit(steadyMs() - readAt);
}

}  // namespace tarvo
