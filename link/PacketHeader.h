#pragma once
// The 32-byte header of every packet, its constants and the two checksum rules.
#include <cstdint>
#include <optional>

#include "link/Bytes.h"

namespace tarvo {

constexpr uint32_t PACKET_MAGIC = 0xCA68;
constexpr uint32_t REQUEST_MARK = 0x0A0A;
constexpr uint32_t END_MARK = 0x0D0A;
constexpr size_t HEADER_SIZE = 32;
// Largest payload a device reply may carry; the reader refuses anything longer.
constexpr uint32_t MAX_REPLY_PAYLOAD = 6291456;
// A client packet is assembled in a 1472-byte buffer.
constexpr size_t MAX_REQUEST_PAYLOAD = 1440;

enum CommandCode : uint32_t {
  CMD_DEVICE_INFO = 1,
  CMD_HEARTBEAT = 2,
  CMD_GET_CLOCK = 4,
  CMD_SET_CLOCK = 5,
  CMD_DOOR_STATUS = 6,
  CMD_RESET_COUNTER = 7,
  CMD_BACKGROUND = 8,
  CMD_CAMERA_PARAM_CH1 = 9,
  CMD_CAMERA_PARAM_CH2 = 10,
  CMD_CHANNEL_PICTURE = 11,
  CMD_SET_NETWORK = 12,
  CMD_GET_NETWORK = 13,
  CMD_SET_PARAMS = 14,
  CMD_GET_PARAMS = 15,
  CMD_LOAD_LOG = 16,
  CMD_RECORDS = 17,
  CMD_ERASE_RECORDS = 18,
  CMD_RESTART = 19,
  CMD_FACTORY_RESET = 20,
  CMD_SYSTEM_UPGRADE = 21,
  CMD_SCRIPT_UPGRADE = 22,
  CMD_AUX_PICTURE_1 = 24,
  CMD_AUX_PICTURE_2 = 25,
  CMD_STATUS_VALUE = 26,
  CMD_RECORD_COUNT = 27,
  CMD_CAMERA_PARAM_STATUS = 28,
  CMD_TEST_29 = 29,
  CMD_TEST_30 = 30,
  CMD_TEST_31 = 31,
  CMD_TEST_32 = 32,
  CMD_TEST_33 = 33,
  CMD_TEST_34 = 34,
  CMD_TEST_35 = 35,
  CMD_TEST_36 = 36,
  CMD_TEST_39 = 39,
  CMD_GPS = 41,
  CMD_TEST_50 = 50,
  CMD_OVERLAY_FRAME = 51,
  CMD_FRAME_CYCLE = 254,
};

struct PacketHeader {
  uint32_t magic = PACKET_MAGIC;
  uint32_t code = 0;
  uint32_t length = 0;
  int16_t channel = 0;
  int16_t block = 0;
  uint32_t requestMark = 0;
  uint32_t endMark = 0;
  uint32_t checksum = 0;
  uint32_t reserved = 0;

  static PacketHeader decode(ByteView bytes);
  void encodeInto(uint8_t* out32) const;
};

// Client rule: 0 minus the sum of the payload bytes taken as signed 8-bit values.
uint32_t payloadChecksum(const uint8_t* payload, size_t length);
// Device rule for replies 6 and 41: the same sum over header (checksum word zeroed) and payload.
// `packet` is header followed by payload, `size` = 32 + payload length. Returns 1 or 0.
int verifyPacketChecksum(const uint8_t* packet, size_t size);
// Same check with header and payload held apart (what the receive loop has).
bool verifyReplyChecksum(const PacketHeader& header, ByteView payload);
// Whole-packet checksum as a device computes it for 6 and 41 (the simulator uses it).
uint32_t wholePacketChecksum(const PacketHeader& header, ByteView payload);

// Header + payload in one buffer, with the client checksum stored in the header.
Bytes encodePacket(PacketHeader header, ByteView payload = {});
// A reply as the device sends it: the checksum is written as given (no client rule).
Bytes encodeRaw(const PacketHeader& header, ByteView payload = {});

}  // namespace tarvo
