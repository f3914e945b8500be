#include "app/ClientConfigFile.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

AppConfig g_config;  // written once on the UI thread before any slot thread starts

constexpr size_t MAX_CONFIG_BYTES = 1 << 20;  // a configuration is small; a huge file is not read whole

// Reads at most `limit` bytes of a regular file; false for anything else. O_NONBLOCK: a FIFO
// with no writer would otherwise hold the start-up forever in open() or read().
bool readRegularFile(const std::string& path, size_t limit, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) {
    out.resize(limit);
    size_t got = 0;
    while (got < limit) {
      ssize_t n = ::read(fd, out.data() + got, limit - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
  }
  ::close(fd);
  return regular;
}

}  // namespace

std::vector<std::string> clientConfigCandidates(const std::string& exeDir) {
  std::vector<std::string> out{exeDir + "/ClientConfig.ini"};
  // $XDG_CONFIG_HOME (default ~/.config), then $XDG_CONFIG_DIRS (default /etc/xdg), by the XDG rules.
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
    out.push_back((dir + "/tarvo-client/ClientConfig.ini").toStdString());
  return out;
}

std::string clientConfigPath(const std::vector<std::string>& candidates) {
  struct stat st{};
  for (const std::string& c : candidates)
    if (::stat(c.c_str(), &st) == 0) return c;
  return candidates.front();
}

std::string clientConfigPath() {
  return clientConfigPath(clientConfigCandidates(QCoreApplication::applicationDirPath().toStdString()));
}

AppConfig loadClientConfig(const std::string& path) {
  std::string content;
  if (!readRegularFile(path, MAX_CONFIG_BYTES, content)) return AppConfig{};
  return AppConfig::fromIni(IniFile::parse(content));
}

const AppConfig& appConfig() { return g_config; }
void setAppConfig(const AppConfig& c) { g_config = c; }

}  // namespace tarvo
