#include "app/ClientConfigFile.h"

#include <QCoreApplication>
#include <QFile>

namespace tarvo {

namespace {
AppConfig g_config;  // written once on the UI thread before any slot thread starts
}

std::string clientConfigPath() {
  return (QCoreApplication::applicationDirPath() + "/ClientConfig.ini").toStdString();
}

AppConfig loadClientConfig(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return AppConfig{};
  QByteArray content = f.read(1 << 20);  // a configuration is small; a huge file is not read whole
  return AppConfig::fromIni(IniFile::parse(content.toStdString()));
}

const AppConfig& appConfig() { return g_config; }
void setAppConfig(const AppConfig& c) { g_config = c; }

}  // namespace tarvo
