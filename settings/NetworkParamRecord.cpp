/*
 * Converts the network record between its wire bytes and typed fields, and takes the operator's
 * form into it. A single layout table drives both decode and encode, so a changed offset or width
 * applies in both directions. checkNetworkSet works on the stored record directly: ports and texts
 * go in one by one as they pass, addresses only at the end. Once it reports ok, encode gives the
 * bytes for a Set.
 */
#include "settings/NetworkParamRecord.h"

#include "app/Texts.h"
#include "link/PacketHeader.h"
#include "link/WireFields.h"
#include "settings/FieldChecks.h"

namespace tarvo {

namespace {

using namespace wire;
using N = NetworkParamRecord;

// An address travels as its dotted text in a 16-byte field.
struct Address {
  // Counted from the start of the record; read and write add the base.
  size_t offset;
  // A pointer to member lets the same struct serve the four address fields.
  uint32_t N::*member;
  void read(ByteView b, size_t base, N& r) const {
    r.*member = parseAddressText(b.text(base + offset, N::ADDRESS_WIDTH));
  }
  void write(uint8_t* out, size_t base, const N& r) const {
    writeText(out + base + offset, N::ADDRESS_WIDTH, addressText(r.*member));
  }
};

// The MAC is the device's own: read, never sent back.
constexpr auto kNetwork =
    layout<N>(N::SIZE, Address{N::DEVICE_IP, &N::deviceIp}, Address{N::MASK, &N::mask},
              Address{N::GATEWAY, &N::gateway}, i32(N::PORT, &N::port),
              text(N::NTP_SERVER, N::TEXT_WIDTH, &N::ntpServer), text(N::PASSWORD, N::TEXT_WIDTH, &N::password),
              text(N::DEVICE_NAME, N::NAME_WIDTH, &N::deviceName), readOnly(nums<uint8_t>(N::MAC, 1, &N::mac)),
              Address{N::SERVER_IP, &N::serverIp}, i32(N::SERVER_PORT, &N::serverPort),
              text(N::DEVICE_ID, N::TEXT_WIDTH, &N::deviceId), text(N::DNS, N::TEXT_WIDTH, &N::dns),
              Fixed<N, uint32_t>{N::MAGIC, PACKET_MAGIC});

}  // namespace

NetworkParamRecord NetworkParamRecord::decode(ByteView p) { return kNetwork.decode(p); }
Bytes NetworkParamRecord::encode() const { return kNetwork.encode(*this); }

std::string NetworkParamRecord::macText() const {
  // Each byte gives two lower-case digits, so 0x0a prints as "0a". onNetworkParams hands this text
  // to the link's identity, so a new format would change what the identity is told.
  return format("%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

const char* networkFieldCaption(NetworkField f) {
  switch (f) {
    case NetworkField::DeviceName:
      return pickText("Nombre del equipo:", "设备名称:", "Device Name:");
    case NetworkField::DeviceId:
      return pickText("Número de equipos:", "设备号:", "Device ID:");
    case NetworkField::Dns:
      return "DNS:";
    case NetworkField::NtpServer:
      return pickText("NTP Server IP:", "NTP服务器IP:", "NTP Server IP:");
    default:
      return "";
  }
}

// The first failure ends the check, and values taken before it stay in `stored`. The password and
// MAC have no place in the form and keep what `stored` held.
NetworkCheck checkNetworkSet(const NetworkForm& f, NetworkParamRecord& stored) {
  // Sets fieldValidation, which the address and port range failures further down leave false.
  auto field = [](NetworkField which, std::string message) { return NetworkCheck{which, std::move(message), true}; };
  auto text = [&](NetworkField which, const std::string& shown, std::string& value, size_t width) {
    // `value` is both the bytes last received and the target, which works because a refused text
    // leaves it unchanged. An edited text may fill the whole field with no ending zero.
    return takeDeviceText(networkFieldCaption(which), shown, value, width, TextRoom::Whole, value);
  };
  // The controls' own limits, in the order of the page.
  int32_t port = 0, serverPort = 0;
  // This is only the control's limit: "80" passes and is stored here, then fails the 1024 test
  // below. Empty text is not an integer and stops here.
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
  if (auto m = text(NetworkField::NtpServer, f.ntpServer, stored.ntpServer, NetworkParamRecord::TEXT_WIDTH); !m.empty())
    return field(NetworkField::NtpServer, m);

  // An address is refused only when all four octets are zero or blank.
  if (f.deviceIp == 0) return {NetworkField::DeviceIp, pickText("Error de IP", "IP设置有误", "IP Error")};
  if (f.mask == 0) return {NetworkField::Mask, pickText("Error de mascara de IP", "子网掩码设置有误", "Mask IP Error")};
  if (f.gateway == 0) return {NetworkField::Gateway, pickText("Error en puerta", "网关设置有误", "Gatway Error")};
  if (port < 1024 || port > 65535)
    return {NetworkField::Port, pickText("Error de Puerto", "端口范围必须在1024~65535", "Port Error")};
  // Reached only when everything passed, so a failed check leaves the four stored addresses as
  // they were. The server address is taken without a test and may be zero.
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
