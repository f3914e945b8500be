/*
 * Finds, merges and rewrites the ini files that settings come from. Candidate paths are listed in
 * order of precedence, the readable ones are parsed, and each fills only the gaps left by those
 * before it, after which AppConfig::fromIni turns the merged keys into settings. Saving a language
 * edits the user's file alone, so a file earlier in the order can still hide the choice, which
 * languageSetBefore detects.
 */
#include "app/ui/ClientConfigFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <cerrno>

#include "app/Texts.h"
#include "files/AtomicFile.h"
#include "files/FileError.h"
#include "files/ReadFile.h"
#include "platform/Files.h"
#include "platform/Places.h"

namespace tarvo {

namespace {

AppConfig g_config;  // written once on the UI thread before any slot thread starts

constexpr size_t MAX_CONFIG_BYTES = 1 << 20;  // a configuration is small; a huge file is not read whole

}  // namespace

std::vector<std::string> clientConfigCandidates(const std::string& exeDir) {
  std::vector<std::string> out{exeDir + "/ClientConfig.ini"};
  // Windows: %APPDATA% alone. Linux: $XDG_CONFIG_HOME (default ~/.config), then $XDG_CONFIG_DIRS
  // (default /etc/xdg), by the XDG rules.
  const std::optional<std::string> own = platform::systemUserFolder(platform::UserPlace::Config);
  const QStringList dirs = own ? QStringList{QString::fromStdString(*own)}
                               : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
  for (const QString& dir : dirs) out.push_back((dir + "/tarvo-client/ClientConfig.ini").toStdString());
  return out;
}

std::vector<std::string> clientConfigCandidates() {
  return clientConfigCandidates(QCoreApplication::applicationDirPath().toStdString());
}

std::string userClientConfigPath() {
  // Has to spell the path exactly as clientConfigCandidates does, because languageSetBefore
  // compares the two as text.
  const std::optional<std::string> own = platform::systemUserFolder(platform::UserPlace::Config);
  const QString dir =
      own ? QString::fromStdString(*own) : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return (dir + "/tarvo-client/ClientConfig.ini").toStdString();
}

bool readClientConfigFile(const std::string& path, IniFile& out) {
  std::string content;
  if (!readRegularFile(path, MAX_CONFIG_BYTES, content)) return false;
  out = IniFile::parse(content);
  return true;
}

AppConfig loadClientConfig(const std::string& path) {
  IniFile ini;
  // A failed read leaves ini empty, so the settings then get their defaults.
  readClientConfigFile(path, ini);
  return AppConfig::fromIni(ini);
}

AppConfig loadClientConfig(const std::vector<std::string>& candidates) {
  IniFile merged;
  std::vector<std::string> read;
  for (const std::string& path : candidates) {
    IniFile one;
    if (!readClientConfigFile(path, one)) continue;
    // The order of the loop is the precedence: with Lang=1 in the first file and Lang=2 in the
    // second, 1 stays.
    merged.addMissing(one);
    read.push_back(path);
  }
  AppConfig c = AppConfig::fromIni(merged);
  c.filesRead = std::move(read);
  return c;
}

std::string saveUserLanguage(int languageId) {
  const std::string path = userClientConfigPath();
  std::string content;
  bool whole = true;
  int err = 0;
  platform::FileState st;
  // Only ENOENT starts from empty content. Any other answer, an error included, goes through the
  // read, so a file that may exist is not replaced unseen.
  if (platform::fileState(path, st) != ENOENT) {
    // Rewriting a file read only in part, or one that is not a file, would lose what it holds.
    if (!readRegularFile(path, MAX_CONFIG_BYTES, content, &whole, &err))
      return fileErrorText(err ? err : EINVAL) + ": " + path;
    if (!whole) return fileErrorText(EFBIG) + ": " + path;
  }
  // section drops the last path part, the file name; the folder has to exist before a file can be
  // written into it.
  if (!QDir().mkpath(QString::fromStdString(path).section('/', 0, -2)))
    return fileErrorText(errno ? errno : EACCES) + ": " + path;
  content = withIniValue(content, "Language", "Lang", std::to_string(languageId));
  if (!writeFileAtomically(path, content.data(), content.size(), &err)) return fileErrorText(err) + ": " + path;
  return {};
}

std::string languageSetBefore(const std::vector<std::string>& candidates, const std::string& userPath) {
  for (const std::string& path : candidates) {
    // Files from the user's own onwards come later in the merge and cannot hide its value.
    if (path == userPath) break;
    IniFile ini;
    if (readClientConfigFile(path, ini) && ini.has("Language", "Lang")) return path;
  }
  return {};
}

const AppConfig& appConfig() { return g_config; }
void setAppConfig(const AppConfig& c) { g_config = c; }

bool isEngineerLogin(const AppConfig& c, const std::string& user, const std::string& password) {
  if (user != c.engineerUser) return false;
  // toHex gives lower-case digits, so the configured hash is lowered too and may be written in
  // either case. An empty one matches no password, as the digest has 64 characters.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(password), QCryptographicHash::Sha256).toHex();
  return digest == QByteArray::fromStdString(c.engineerPasswordSha256).toLower();
}

}  // namespace tarvo
