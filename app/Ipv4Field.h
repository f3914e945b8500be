#pragma once
// An IPv4 address field of four octets. A whole dotted address typed or pasted
// into the first octet is spread over the four, and '.' moves to the next one.
#include <QWidget>
#include <cstdint>

class QLineEdit;

namespace tarvo {

class Ipv4Field : public QWidget {
  Q_OBJECT
 public:
  explicit Ipv4Field(QWidget* parent = nullptr);
  void setAddress(uint32_t hostOrder);
  uint32_t address() const;  // host order; empty octets read 0
  void setText(const QString& dotted);
  QString text() const;       // "a.b.c.d"
  bool isBlank() const;
  QLineEdit* octet(int i) const { return octets_[i]; }
  void setAccessibleName(const QString& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void spread(int from, const QString& text);
  QLineEdit* octets_[4];
};

}  // namespace tarvo
