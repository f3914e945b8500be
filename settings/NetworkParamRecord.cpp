/*
 * Converts the network record between its byte layout and NetworkParamRecord, and decides whether
 * the page's values may be sent. The record passed to checkNetworkSet should still hold what the
 * page was filled from, since unchanged texts are recognised by comparing with it. The form has no
 * password, so encode writes back the one already in the record.
 */
#include "settings/NetworkParamRecord.h"

#include "app/Texts.h"
#include "link/PacketHeader.h"
#include "settings/FieldChecks.h"

namespace tarvo {

NetworkParamRecord NetworkParamRecord::decode(ByteView p) {
  NetworkParamRecord r;
  r.deviceIp = parseAddressText(p.text(DEVICE_IP, ADDRESS_WIDTH));
  r.mask = parseAddressText(p.text(MASK, ADDRESS_WIDTH));
  r.gateway = parseAddressText(p.text(GATEWAY, ADDRESS_WIDTH));
  r.port = p.i32(PORT);
  r.ntpServer = p.text(NTP_SERVER, TEXT_WIDTH);
  r.password = p.text(PASSWORD, TEXT_WIDTH);
  r.deviceName = p.text(DEVICE_NAME, NAME_WIDTH);
  // The MAC is six raw bytes at 180 to 185, not text like the addresses.
  for (size_t i = 0; i < 6; ++i) r.mac[i] = p.u8(MAC + i);
  r.serverIp = parseAddressText(p.text(SERVER_IP, ADDRESS_WIDTH));
  r.serverPort = p.i32(SERVER_PORT);
  r.deviceId = p.text(DEVICE_ID, TEXT_WIDTH);
  r.dns = p.text(DNS, TEXT_WIDTH);
  return r;
}

// Starts from zeros, so the bytes no field covers, such as 186 to 211 between the MAC and the
// server address, go out as zero.
Bytes NetworkParamRecord::encode() const {
  Bytes b(SIZE, 0);
  putText(b, DEVICE_IP, ADDRESS_WIDTH, addressText(deviceIp));
  putText(b, MASK, ADDRESS_WIDTH, addressText(mask));
  putText(b, GATEWAY, ADDRESS_WIDTH, addressText(gateway));
  put<int32_t>(b, PORT, port);
  putText(b, NTP_SERVER, TEXT_WIDTH, ntpServer);
  putText(b, PASSWORD, TEXT_WIDTH, password);
  putText(b, DEVICE_NAME, NAME_WIDTH, deviceName);
  putText(b, SERVER_IP, ADDRESS_WIDTH, addressText(serverIp));
  put<int32_t>(b, SERVER_PORT, serverPort);
  putText(b, DEVICE_ID, TEXT_WIDTH, deviceId);
  putText(b, DNS, TEXT_WIDTH, dns);
  put<uint32_t>(b, MAGIC, PACKET_MAGIC);
  return b;
}

std::string NetworkParamRecord::macText() const {
  // Each byte gives two lowercase digits, so 0x0a appears as "0a" and the text is always 17
  // characters long.
  return format("%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// takeDeviceText puts the caption, colon included, in front of its message, as in "DNS: enter no
// more than 32 bytes".
const char* networkFieldCaption(NetworkField f) {
  switch (f) {
    case NetworkField::DeviceName: return pickText("Nombre del equipo:", "设备名称:", "Device Name:");
    case NetworkField::DeviceId: return pickText("Número de equipos:", "设备号:", "Device ID:");
    case NetworkField::Dns: return "DNS:";
    case NetworkField::NtpServer: return pickText("NTP Server IP:", "NTP服务器IP:", "NTP Server IP:");
    default: return "";
  }
}

// Runs in two stages and stops at the first failure. The first stage stores each port and text as
// it passes; the addresses are stored only after the second stage, so a failure leaves the old
// ones in place.
NetworkCheck checkNetworkSet(const NetworkForm& f, NetworkParamRecord& stored) {
  // Marks the failure as a control's own limit; the returns of the second stage leave
  // fieldValidation false.
  auto field = [](NetworkField which, std::string message) {
    return NetworkCheck{which, std::move(message), true};
  };
  // The stored value serves as both the received bytes and the output, so it must not be changed
  // before this call.
  auto text = [&](NetworkField which, const std::string& shown, std::string& value, size_t width) {
    return takeDeviceText(networkFieldCaption(which), shown, value, width, TextRoom::Whole, value);
  };
  // The controls' own limits, in the order of the page.
  int32_t port = 0, serverPort = 0;
  if (auto m = checkInteger(f.port, 0, 65535, port); !m.empty()) return field(NetworkField::Port, m);
  stored.port = port;
  if (auto m = text(NetworkField::DeviceName, f.deviceName, stored.deviceName, NetworkParamRecord::NAME_WIDTH);
      !m.empty())
    return field(NetworkField::DeviceName, m);
  if (auto m = text(NetworkField::DeviceId, f.deviceId, stored.deviceId, NetworkParamRecord::TEXT_WIDTH); !m.empty())
    return field(NetworkField::DeviceId, m);
  if (auto m = checkInteger(f.serverPort, 0, 65535, serverPort); !m.empty()) return field(NetworkField::ServerPort, m);
  stored.serverPort = serverPort;
  if (auto m = text(NetworkField::Dns, f.dns, stored.dns, NetworkParamRecord::TEXT_WIDTH); !m.empty())
    return field(NetworkField::Dns, m);
  if (auto m = text(NetworkField::NtpServer, f.ntpServer, stored.ntpServer, NetworkParamRecord::TEXT_WIDTH);
      !m.empty())
    return field(NetworkField::NtpServer, m);

  // Blank octets read 0, so an address left empty arrives as 0 and is refused here.
  if (f.deviceIp == 0) return {NetworkField::DeviceIp, pickText("Error de IP", "IP设置有误", "IP Error")};
  if (f.mask == 0)
    return {NetworkField::Mask, pickText("Error de mascara de IP", "子网掩码设置有误", "Mask IP Error")};
  if (f.gateway == 0) return {NetworkField::Gateway, pickText("Error en puerta", "网关设置有误", "Gatway Error")};
  // Narrower than the control's limit: "80" passes the 0 to 65535 check above and is refused here,
  // while 1024 and 65535 pass.
  if (port < 1024 || port > 65535)
    return {NetworkField::Port, pickText("Error de Puerto", "端口范围必须在1024~65535", "Port Error")};
  stored.deviceIp = f.deviceIp;
  stored.mask = f.mask;
  stored.gateway = f.gateway;
  stored.serverIp = f.serverIp;
  return {};
}

const char* networkSetSucceededText() {
  return pickText("Network exito de parametros", "网络参数设置成功.", "Network parameter set succeed.");
}

}  // namespace tarvo
