#pragma once
// The 300-byte network record of codes 12 and 13, the network page's stored
// values, and the checks Set runs before it sends.
#include <array>
#include <cstdint>
#include <string>

#include "link/AddressText.h"
#include "link/Bytes.h"

namespace tarvo {

struct NetworkParamRecord {
  static constexpr size_t SIZE = 300;
  static constexpr size_t DEVICE_IP = 0, MASK = 16, GATEWAY = 32, PORT = 48, NTP_SERVER = 52, PASSWORD = 84,
                          DEVICE_NAME = 116, MAC = 180, SERVER_IP = 212, SERVER_PORT = 228, DEVICE_ID = 232, DNS = 264,
                          MAGIC = 296;
  static constexpr size_t ADDRESS_WIDTH = 16, TEXT_WIDTH = 32, NAME_WIDTH = 64;

  // Addresses in host order (a.b.c.d = a << 24 | ...). Texts are device bytes (GBK).
  uint32_t deviceIp = 0, mask = 0, gateway = 0, serverIp = 0;
  int32_t port = 0, serverPort = 0;
  std::string ntpServer, password, deviceName, deviceId, dns;
  std::array<uint8_t, 6> mac{};

  // A reply: texts up to their first zero and never past their field; a short payload reads zero.
  static NetworkParamRecord decode(ByteView payload);
  // A Set record: 300 zero bytes with every field Set writes; the MAC stays zero, PACKET_MAGIC at 296.
  Bytes encode() const;
  // "00-1a-2b-3c-4d-5e"
  std::string macText() const;
};

// The network page's controls as the user left them.
struct NetworkForm {
  uint32_t deviceIp = 0, mask = 0, gateway = 0, serverIp = 0;  // blank octets read 0
  std::string port, serverPort;                                // as typed
  std::string deviceName, deviceId, dns, ntpServer;            // as shown (UTF-8)
};

enum class NetworkField { None, Port, DeviceName, DeviceId, ServerPort, Dns, NtpServer, DeviceIp, Mask, Gateway };

// The caption of a text field (Device Name, Device ID, DNS, NTP Server IP); empty for the others.
const char* networkFieldCaption(NetworkField f);

struct NetworkCheck {
  NetworkField field = NetworkField::None;
  std::string message;           // empty: the record may go out
  bool fieldValidation = false;  // a control's own limit (the others are the system-modal address and port boxes)
  bool ok() const { return message.empty(); }
};

// Set's checks in order: the fields' own limits, then device IP, mask, gateway, device port.
// The field values are taken into `stored` as far as they passed (ports and texts). A text
// still showing what `stored` holds goes back as those bytes; see takeDeviceText.
NetworkCheck checkNetworkSet(const NetworkForm& form, NetworkParamRecord& stored);

// The reply-12 message.
const char* networkSetSucceededText();

}  // namespace tarvo
