/*
 * Declares the lookup and dispatch of device replies and the handlers they end in, which share one
 * signature so that a single table of function pointers can hold them.
 */
#pragma once
// The one table from reply code to handler.
#include "link/Connection.h"

namespace tarvo {

using ReplyHandler = void (*)(Connection&, const PacketHeader&, ByteView);

// The handler of a reply code, or null: such replies are read whole and dropped.
ReplyHandler replyHandler(uint32_t code);
// Runs the handler on the calling thread and returns once it has finished. Of the header only the
// code is looked at here; length, marks and checksum go to the handler as they came.
void dispatchReply(Connection& conn, const PacketHeader& header, ByteView payload);

// Handlers, each in the folder of the feature that owns the code.
void onDeviceInfo(Connection&, const PacketHeader&, ByteView);            // 1
// A declaration alone routes nothing: the code also needs its entry in kTable, otherwise
// replyHandler gives null, as it does for 5 and 7.
void onHeartbeat(Connection&, const PacketHeader&, ByteView);             // 2
void onClock(Connection&, const PacketHeader&, ByteView);                 // 4
void onDoorStatus(Connection&, const PacketHeader&, ByteView);            // 6
void onBackgroundState(Connection&, const PacketHeader&, ByteView);       // 8
void onCameraParamUpload(Connection&, const PacketHeader&, ByteView);     // 9, 10
// The code in the header it is given is what tells these four kinds of reply apart.
void onPictureBlock(Connection&, const PacketHeader&, ByteView);          // 11, 24, 25, 51
void onNetworkParamsWritten(Connection&, const PacketHeader&, ByteView);  // 12
void onNetworkParams(Connection&, const PacketHeader&, ByteView);         // 13
void onParamsWritten(Connection&, const PacketHeader&, ByteView);         // 14
void onParamRecord(Connection&, const PacketHeader&, ByteView);           // 15
void onLog(Connection&, const PacketHeader&, ByteView);                   // 16
void onRecords(Connection&, const PacketHeader&, ByteView);               // 17
void onEraseResult(Connection&, const PacketHeader&, ByteView);           // 18
void onRestartAnswer(Connection&, const PacketHeader&, ByteView);         // 19, 20
void onUpgradeStep(Connection&, const PacketHeader&, ByteView);           // 21, 22
void onStatusValue(Connection&, const PacketHeader&, ByteView);           // 26
void onRecordCount(Connection&, const PacketHeader&, ByteView);           // 27
void onCameraParamStatus(Connection&, const PacketHeader&, ByteView);     // 28
void onGps(Connection&, const PacketHeader&, ByteView);                   // 41
void onFrameCycle(Connection&, const PacketHeader&, ByteView);            // 254

}  // namespace tarvo
