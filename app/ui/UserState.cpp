/*
 * Keeps devices, window geometry and folders in a small text file, one keyword line for each
 * entry. The constructor reads it once, taking a line as a keyword and up to two words and
 * skipping what fails its check. After that, a setter that changes something rewrites the whole
 * file through save(). Devices live in two lists: those read at the start, and those opened since,
 * which replace the first list in the file as soon as there is one.
 */
#include "app/ui/UserState.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "files/AtomicFile.h"
#include "files/FileError.h"
#include "files/ReadFile.h"
#include "link/Socket.h"
#include "platform/Places.h"

namespace tarvo {

namespace {

constexpr size_t MAX_STATE_BYTES = 256 * 1024;  // a few hundred short lines; anything larger is not ours

// Percent-encoding leaves no space or line break in a kind or path, so each stays one word for the
// reader: `My Files` is stored as `My%20Files`.
QByteArray encoded(const QString& text) { return text.toUtf8().toPercentEncoding(); }
QString decoded(const std::string& text) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)));
}

}  // namespace

bool parseDeviceAddress(const std::string& text, int defaultPort, DeviceAddress& out) {
  std::string ip = text;
  int port = defaultPort;
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    ip = text.substr(0, colon);
    std::string p = text.substr(colon + 1);
    // Five digits at most keep atoi within int; 99999 still gets past here and is refused by the
    // range check below. A second colon lands in `p` and fails the digit test.
    if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    port = std::atoi(p.c_str());
  }
  uint32_t addr = 0;
  // Four decimal numbers 0-255 with dots and nothing else, which is what the socket dials.
  if (ip.empty() || ip.size() > 15 || !TcpSocket::parseIpv4(ip, addr)) return false;
  if (port < 0 || port > 65535) return false;
  out = {ip, port};
  return true;
}

std::string UserState::defaultPath() {
  if (std::optional<std::string> own = platform::systemUserFolder(platform::UserPlace::State))
    return *own + "/tarvo-client/ClientState";  // Windows: %LOCALAPPDATA%, kept on this PC
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base = state && state[0] == '/' ? std::string(state) : QDir::homePath().toStdString() + "/.local/state";
  return base + "/tarvo-client/ClientState";
}

UserState::UserState(std::string path) : path_(std::move(path)) {
  std::string content;
  if (!readRegularFile(path_, MAX_STATE_BYTES, content)) return;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string what, a, b;
    words >> what >> a >> b;
    DeviceAddress d;
    // The default port of -1 fails parseDeviceAddress's range check, so a stored address without a
    // port is passed over.
    if (what == "device" && last_.size() < MAX_DEVICES && parseDeviceAddress(a, -1, d) && d.port >= 0 &&
        std::find(last_.begin(), last_.end(), d) == last_.end()) {
      last_.push_back(d);
    } else if (what == "geometry" && a.size() < 4096) {
      geometry_ = QByteArray::fromBase64(QByteArray::fromStdString(a));
    } else if (what == "folder" && folders_.size() < MAX_FOLDERS && !a.empty() && !b.empty()) {
      QString dir = decoded(b);
      if (QDir::isAbsolutePath(dir)) folders_.insert(decoded(a), dir);
    }
  }
}

// A device is matched by its address alone: opened again, it moves to the end with its new port. A
// seventeenth drops the one opened longest ago.
void UserState::deviceOpened(const DeviceAddress& d) {
  auto same = [&](const DeviceAddress& o) { return o.ipText == d.ipText; };
  thisRun_.erase(std::remove_if(thisRun_.begin(), thisRun_.end(), same), thisRun_.end());
  thisRun_.push_back(d);
  if (thisRun_.size() > MAX_DEVICES) thisRun_.erase(thisRun_.begin());
  save();
}

void UserState::setWindowGeometry(const QByteArray& g) {
  geometry_ = g;
  save();
}

void UserState::setFolder(const QString& kind, const QString& dir) {
  if (folders_.value(kind) == dir) return;
  // A full table still takes a new folder for a kind it already holds; only further kinds are
  // turned away.
  if (!folders_.contains(kind) && folders_.size() >= MAX_FOLDERS) return;
  folders_.insert(kind, dir);
  save();
}

void UserState::save() {
  std::string out = "# tarvo-client: what the last runs left (devices, window, folders); rewritten by the client\n";
  // A run that opened no device leaves the last run's list for the next one.
  for (const DeviceAddress& d : thisRun_.empty() ? last_ : thisRun_)
    out += "device " + d.ipText + ":" + std::to_string(d.port) + "\n";
  if (!geometry_.isEmpty()) out += "geometry " + geometry_.toBase64().toStdString() + "\n";
  // QHash has no fixed order, so the kinds are sorted to give the same state the same file.
  QStringList kinds = folders_.keys();
  kinds.sort();
  for (const QString& k : kinds)
    out += "folder " + encoded(k).toStdString() + " " + encoded(folders_.value(k)).toStdString() + "\n";
  QString dir = QFileInfo(QString::fromStdString(path_)).absolutePath();
  int err = 0;
  if (!QDir().mkpath(dir))
    err = errno ? errno : EACCES;
  else if (!writeFileAtomically(path_, out.data(), out.size(), &err))
    err = err ? err : EIO;
  error_ = err ? withFileError(path_, err) : std::string();
}

}  // namespace tarvo
