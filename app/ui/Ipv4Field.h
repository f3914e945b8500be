#pragma once
// An IPv4 address field of four octets. A whole dotted address typed or pasted
// into the first octet is spread over the four, and '.' moves to the next one.
// No octet ever holds more than 255: a keystroke, paste or text that would make
// one is refused and the field says why, so what is read is what is shown.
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
  // A dotted text, read as every address text of the program (each number modulo 256).
  void setText(const QString& dotted);
  QString text() const;  // "a.b.c.d"
  bool isBlank() const;
  QLineEdit* octet(int i) const { return octets_[i]; }
  void setAccessibleName(const QString& name);
  // What the field says when it refuses an input.
  static QString refusalText();

 signals:
  void inputRefused(int octet);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void spread(int from, const QString& text);
  void refuse(int octet);
  QLineEdit* octets_[4];
  QString shown_[4];  // each octet's last accepted text
};

}  // namespace tarvo
