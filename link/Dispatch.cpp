/*
 * Routes each reply to its handler by the code in its header. The pairs in kTable become a
 * 256-place array at compile time, so a lookup is one bounds check and one index. dispatchReply
 * also gives the slot's record routes their timing, with expire before the handler and credit
 * after it.
 */
#include "link/Dispatch.h"

#include <array>
#include <chrono>

#include "link/PacketHeader.h"

namespace tarvo {

namespace {

struct Entry {
  uint32_t code;
  ReplyHandler handler;
};

constexpr Entry kTable[] = {
    {CMD_DEVICE_INFO, onDeviceInfo},
    {CMD_HEARTBEAT, onHeartbeat},
    {CMD_GET_CLOCK, onClock},
    {CMD_DOOR_STATUS, onDoorStatus},
    {CMD_BACKGROUND, onBackgroundState},
    {CMD_CAMERA_PARAM_CH1, onCameraParamUpload},
    {CMD_CAMERA_PARAM_CH2, onCameraParamUpload},
    {CMD_CHANNEL_PICTURE, onPictureBlock},
    {CMD_SET_NETWORK, onNetworkParamsWritten},
    {CMD_GET_NETWORK, onNetworkParams},
    {CMD_SET_PARAMS, onParamsWritten},
    {CMD_GET_PARAMS, onParamRecord},
    {CMD_LOAD_LOG, onLog},
    {CMD_RECORDS, onRecords},
    {CMD_ERASE_RECORDS, onEraseResult},
    {CMD_RESTART, onRestartAnswer},
    {CMD_FACTORY_RESET, onRestartAnswer},
    {CMD_SYSTEM_UPGRADE, onUpgradeStep},
    {CMD_SCRIPT_UPGRADE, onUpgradeStep},
    {CMD_AUX_PICTURE_1, onPictureBlock},
    {CMD_AUX_PICTURE_2, onPictureBlock},
    {CMD_STATUS_VALUE, onStatusValue},
    {CMD_RECORD_COUNT, onRecordCount},
    {CMD_CAMERA_PARAM_STATUS, onCameraParamStatus},
    {CMD_GPS, onGps},
    {CMD_OVERLAY_FRAME, onPictureBlock},
    {CMD_FRAME_CYCLE, onFrameCycle},
};

// Places without an entry stay null, and a code listed twice would keep its last handler. A code
// of 256 or more in kTable would index past the array, which constant evaluation rejects at build
// time.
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

// Code 3 gives null from an empty place, code 300 from the bounds check.
ReplyHandler replyHandler(uint32_t code) { return code < kIndex.size() ? kIndex[code] : nullptr; }

void dispatchReply(Connection& conn, const PacketHeader& header, ByteView payload) {
  const int64_t readAt = steadyMs();
  // The device answers in order: another reply read now means no record reply owed had begun.
  if (header.code != CMD_RECORDS) conn.slot.records.expire(readAt, conn.timings.recordReplyMs, &conn.page.records());
  if (ReplyHandler h = replyHandler(header.code)) h(conn, header, payload);
  // Passes on the time the handler took, so it has to follow the call.
  conn.slot.records.credit(steadyMs() - readAt);
}

}  // namespace tarvo
