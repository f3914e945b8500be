#pragma once
// The real tarvo-client for a test that starts it: the built program linked (or copied) into a
// folder of the test's own, with the ClientConfig.ini the test writes beside it. The client reads
// the file beside its executable first, so neither a ClientConfig.ini left beside the build's
// program (scripts/demo.sh writes one) nor the user's or the system's can reach it; the user's
// and the system's folders are pointed at empty ones of the test as well.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <filesystem>
#include <string>

namespace tarvo::testing {

class PrivateClient {
 public:
  // `folder` exists and belongs to the test; `config` is the whole ClientConfig.ini (empty: every default).
  PrivateClient(const QString& builtProgram, const QString& folder, const QByteArray& config)
      : dir_(QDir(folder).filePath("client")) {
    QDir().mkpath(dir_ + "/bin");
    program_ = dir_ + "/bin/tarvo-client";
    std::error_code err;
    // The running program finds its folder through /proc/self/exe, which names the link it was started by.
    std::filesystem::create_hard_link(builtProgram.toStdString(), program_.toStdString(), err);
    if (err) std::filesystem::copy_file(builtProgram.toStdString(), program_.toStdString(), err);
    QFile ini(dir_ + "/bin/ClientConfig.ini");
    if (ini.open(QIODevice::WriteOnly)) ini.write(config);
  }
  bool ready() const { return QFile::exists(program_) && QFile::exists(dir_ + "/bin/ClientConfig.ini"); }
  const QString& program() const { return program_; }
  QString userConfigHome() const { return dir_ + "/user-config"; }
  QString systemConfigDir() const { return dir_ + "/system-config"; }
  QString stateHome() const { return dir_ + "/user-state"; }
  // This process's environment with the user's and the system's configuration folders and the
  // user's state folder (remembered devices, window geometry) the test's own.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", userConfigHome());
    env.insert("XDG_CONFIG_DIRS", systemConfigDir());
    env.insert("XDG_STATE_HOME", stateHome());
    return env;
  }

 private:
  QString dir_, program_;
};

}  // namespace tarvo::testing
