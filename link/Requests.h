#pragma once
// One request builder per command code. Each builds the header (magic, code,
// length and the fields the code names) and returns the send result, 1 or -1.
#include <cstdint>
#include <memory>

#include "link/DeviceRecords.h"
#include "link/DeviceSlot.h"

namespace tarvo {

int sendRequest(PacketSender& s, uint32_t code, ByteView payload = {}, int16_t channel = 0, int16_t block = 0,
                uint32_t requestMark = 0, uint32_t endMark = 0);

int requestDeviceInfo(PacketSender& s);                                   // 1
int sendHeartbeat(PacketSender& s);                                       // 2
int requestClock(PacketSender& s);                                        // 4
int setDeviceClock(PacketSender& s, const DeviceClock& c);                // 5
int requestDoorStatus(PacketSender& s);                                   // 6
int requestGps(PacketSender& s);                                          // 41
int resetCounter(PacketSender& s);                                        // 7 (channel field 1)
int sendBackgroundSave(PacketSender& s, int16_t channel, int32_t value);  // 8: 1 start, 0 poll
// 9 / 10 and 21 / 22: the opening packet announcing the length, then the data blocks.
int sendUploadAnnounce(PacketSender& s, uint32_t code, int32_t length);
int sendUploadBlock(PacketSender& s, uint32_t code, int16_t block, ByteView data);
// 11, 24, 25, 51: the request, a block acknowledgement, the transfer end.
int requestPicture(PacketSender& s, uint32_t code, int16_t channel);
int sendBlockAck(PacketSender& s, uint32_t code, int16_t channel, int16_t block);
int sendTransferEnd(PacketSender& s, uint32_t code, int16_t channel, int16_t block);
int setNetworkParams(PacketSender& s, ByteView record);  // 12 (300 bytes)
int requestNetworkParams(PacketSender& s);               // 13
int setParams(PacketSender& s, ByteView record);         // 14 (716 bytes)
int requestParams(PacketSender& s);                      // 15
int requestLog(PacketSender& s);                         // 16
// 17; the reply goes to `owner`, or to the page when null (see RecordRoutes).
int requestRecords(PacketSender& s, std::shared_ptr<RecordSink> owner = nullptr);
int eraseRecords(PacketSender& s);              // 18
int restartDevice(PacketSender& s);             // 19
int restoreFactory(PacketSender& s);            // 20
int requestStatusValue(PacketSender& s);        // 26
int requestRecordCount(PacketSender& s);        // 27
int requestCameraParamStatus(PacketSender& s);  // 28
// 29-32 (4 bytes), 33-36 (empty), 39 (6 bytes), 50 (12 bytes): the test page's commands.
int sendTestCommand(PacketSender& s, uint32_t code, ByteView payload = {});

}  // namespace tarvo
