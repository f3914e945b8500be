#pragma once
// What the client keeps between runs in $XDG_STATE_HOME/tarvo-client/ClientState
// (~/.local/state when unset): the devices opened in the last run that opened any, the main
// window's place and size, and the last folder of each kind of file. Read once, written
// through the atomic-file helper whenever something changes. Like every file it may be hostile:
// only a bounded regular file is read, and what does not check out is passed over.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <string>
#include <vector>

namespace tarvo {

struct DeviceAddress {
  std::string ipText;
  int port = 0;
  bool operator==(const DeviceAddress& o) const { return ipText == o.ipText && port == o.port; }
};

// "a.b.c.d" or "a.b.c.d:port" as Connect accepts it: a dotted IPv4 address the socket can dial and
// a port from 0 to 65535 (`defaultPort` when none is given). False for anything else.
bool parseDeviceAddress(const std::string& text, int defaultPort, DeviceAddress& out);

class UserState {
 public:
  static constexpr size_t MAX_DEVICES = 16;  // as many as can be open at once
  static constexpr int MAX_FOLDERS = 64;
  // $XDG_STATE_HOME/tarvo-client/ClientState; a relative XDG_STATE_HOME is ignored, as the XDG rules say.
  // On Windows %LOCALAPPDATA%/tarvo-client/ClientState.
  static std::string defaultPath();

  explicit UserState(std::string path);
  const std::string& path() const { return path_; }

  // The devices of the last run that opened any, in the order they were opened.
  const std::vector<DeviceAddress>& lastDevices() const { return last_; }
  // A device opened in this run: from now on these are what the next run finds.
  void deviceOpened(const DeviceAddress& d);

  QByteArray windowGeometry() const { return geometry_; }
  void setWindowGeometry(const QByteArray& g);

  // The last folder used for a kind of file (empty: none).
  QString folder(const QString& kind) const { return folders_.value(kind); }
  void setFolder(const QString& kind, const QString& dir);

  // The reason the last write failed, in the operator's language; empty after a good one.
  const std::string& lastError() const { return error_; }

 private:
  void save();
  std::string path_;
  std::vector<DeviceAddress> last_, thisRun_;
  QByteArray geometry_;
  QHash<QString, QString> folders_;
  std::string error_;
};

}  // namespace tarvo
