/*
 * Turns each device command into one packet. The builders choose the code, payload and header
 * fields; sendRequest fills the header and passes the sender's result back unchanged. Requests for
 * records and network parameters go through the sender's routes object when it has one.
 * RecordRoutes in turn calls sendRequest directly, since requestRecords would lead back into it.
 */
#include "link/Requests.h"

namespace tarvo {

int sendRequest(PacketSender& s, uint32_t code, ByteView payload, int16_t channel, int16_t block, uint32_t requestMark,
                uint32_t endMark) {
  PacketHeader h;
  h.code = code;
  // Counts the payload alone, so a command without data goes out with length 0.
  h.length = static_cast<uint32_t>(payload.size);
  h.channel = channel;
  h.block = block;
  h.requestMark = requestMark;
  h.endMark = endMark;
  return s.sendPacket(h, payload);
}

// The returned temporary lives until the calling expression ends, so the view of it that
// sendRequest receives stays valid through the send.
static Bytes int32Payload(int32_t v) {
  Bytes b(4);
  put<int32_t>(b, 0, v);
  return b;
}

int requestDeviceInfo(PacketSender& s) { return sendRequest(s, CMD_DEVICE_INFO); }
int sendHeartbeat(PacketSender& s) { return sendRequest(s, CMD_HEARTBEAT); }
int requestClock(PacketSender& s) { return sendRequest(s, CMD_GET_CLOCK); }
int setDeviceClock(PacketSender& s, const DeviceClock& c) { return sendRequest(s, CMD_SET_CLOCK, c.encode()); }
int requestDoorStatus(PacketSender& s) { return sendRequest(s, CMD_DOOR_STATUS); }
int requestGps(PacketSender& s) { return sendRequest(s, CMD_GPS); }
int resetCounter(PacketSender& s) { return sendRequest(s, CMD_RESET_COUNTER, {}, 1); }
int sendBackgroundSave(PacketSender& s, int16_t channel, int32_t value) {
  return sendRequest(s, CMD_BACKGROUND, int32Payload(value), channel);
}
int sendUploadAnnounce(PacketSender& s, uint32_t code, int32_t length) {
  return sendRequest(s, code, int32Payload(length));
}
int sendUploadBlock(PacketSender& s, uint32_t code, int16_t block, ByteView data) {
  return sendRequest(s, code, data, 0, block);
}
int requestPicture(PacketSender& s, uint32_t code, int16_t channel) {
  return sendRequest(s, code, {}, channel, 0, REQUEST_MARK);
}
// Empty and with both marks 0, which sets it apart from the request and the transfer end sent
// under the same code.
int sendBlockAck(PacketSender& s, uint32_t code, int16_t channel, int16_t block) {
  return sendRequest(s, code, {}, channel, block);
}
// The 0 before END_MARK fills requestMark: an end packet carries only the end mark, with the value
// 1 as its payload.
int sendTransferEnd(PacketSender& s, uint32_t code, int16_t channel, int16_t block) {
  return sendRequest(s, code, int32Payload(1), channel, block, 0, END_MARK);
}
int setNetworkParams(PacketSender& s, ByteView record) { return sendRequest(s, CMD_SET_NETWORK, record); }
int requestNetworkParams(PacketSender& s) {
  if (NetworkRoutes* routes = s.networkRoutes()) return routes->request(s, false);
  return sendRequest(s, CMD_GET_NETWORK);
}
int setParams(PacketSender& s, ByteView record) { return sendRequest(s, CMD_SET_PARAMS, record); }
int requestParams(PacketSender& s) { return sendRequest(s, CMD_GET_PARAMS); }
int requestLog(PacketSender& s) { return sendRequest(s, CMD_LOAD_LOG); }
int requestRecords(PacketSender& s, std::shared_ptr<RecordSink> owner) {
  // Routes queue the owner before sending, so the reply can find it. Without routes the bare
  // request goes out and the owner is not kept.
  if (RecordRoutes* routes = s.recordRoutes()) return routes->request(s, std::move(owner));
  return sendRequest(s, CMD_RECORDS);
}
int eraseRecords(PacketSender& s) { return sendRequest(s, CMD_ERASE_RECORDS); }
int restartDevice(PacketSender& s) { return sendRequest(s, CMD_RESTART); }
int restoreFactory(PacketSender& s) { return sendRequest(s, CMD_FACTORY_RESET); }
int requestStatusValue(PacketSender& s) { return sendRequest(s, CMD_STATUS_VALUE); }
int requestRecordCount(PacketSender& s) { return sendRequest(s, CMD_RECORD_COUNT); }
int requestCameraParamStatus(PacketSender& s) { return sendRequest(s, CMD_CAMERA_PARAM_STATUS); }
int sendTestCommand(PacketSender& s, uint32_t code, ByteView payload) { return sendRequest(s, code, payload); }

}  // namespace tarvo
