#pragma once
// The network page: the device's own network settings and its server settings (codes 12, 13).
#include <QWidget>

#include "settings/NetworkParamRecord.h"

class QLineEdit;
class QPushButton;

namespace tarvo {

class Ipv4Field;

class CNetwork : public QWidget {
  Q_OBJECT
 public:
  // Creation sends code 13 when the current slot is connected.
  explicit CNetwork(QWidget* parent = nullptr);

  void onRead();  // "Read Network Param"
  void onSet();   // "Set Network Param"
  // Reply 13, on the UI thread: the addresses go straight into their fields, the rest into
  // the stored values, then the controls show them.
  void fillFromReply(const NetworkParamRecord& record);
  // 0 shows the stored values; 1 takes the controls' values with the fields' own limits.
  bool refresh(int argument);
  const NetworkParamRecord& stored() const { return stored_; }

 private:
  NetworkForm form() const;
  QWidget* fieldWidget(NetworkField f) const;

  NetworkParamRecord stored_;  // ports, texts and the password the page carries unseen
  std::string macText_;        // empty until a reply
  Ipv4Field* ip_;
  Ipv4Field* mask_;
  Ipv4Field* gateway_;
  Ipv4Field* serverIp_;
  QLineEdit* port_;
  QLineEdit* name_;
  QLineEdit* mac_;
  QLineEdit* deviceId_;
  QLineEdit* serverPort_;
  QLineEdit* dns_;
  QLineEdit* ntp_;
};

}  // namespace tarvo
