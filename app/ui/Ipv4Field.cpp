/*
 * Joins four line edits into one IPv4 address, converting between the octet texts and a 32-bit
 * number in host order. User input passes a validator first, while text set by the program is
 * checked afterwards in textChanged, which puts back the last accepted text kept in shown_. A
 * dotted text accepted in the first octet is handed to spread(), on editing, on leaving the octet
 * or at the latest when address() reads the field.
 */
#include "app/ui/Ipv4Field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

#include "app/ui/PlainText.h"
#include "app/Texts.h"
#include "link/AddressText.h"

namespace tarvo {

namespace {

// An octet: up to three digits, at most 255. The first octet also holds a whole address
// being typed or pasted (up to four such numbers with dots, spaces around it).
class OctetValidator : public QValidator {
 public:
  OctetValidator(int parts, QObject* parent) : QValidator(parent), parts_(parts) {}
  State validate(QString& input, int&) const override { return acceptable(input) ? Acceptable : Invalid; }
  bool acceptable(const QString& input) const {
    QString t = parts_ > 1 ? input.trimmed() : input;
    QStringList parts = t.split('.');
    if (parts.size() > parts_) return false;
    for (const QString& p : parts) {
      if (p.size() > 3) return false;
      for (QChar c : p)
        if (c < '0' || c > '9') return false;
      // Empty parts pass, so an octet can be cleared and "10." can be typed on the way to a full
      // address. The length check above keeps toInt() far from overflow.
      if (!p.isEmpty() && p.toInt() > 255) return false;
    }
    return true;
  }

 private:
  int parts_;
};

}  // namespace

Ipv4Field::Ipv4Field(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  for (int i = 0; i < 4; ++i) {
    auto* e = new QLineEdit(this);
    e->setAlignment(Qt::AlignCenter);
    e->setMaxLength(i == 0 ? 32 : 3);  // the first octet also takes a whole pasted address
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("0000") + 8);
    auto* validator = new OctetValidator(i == 0 ? 4 : 1, e);
    e->setValidator(validator);
    e->installEventFilter(this);
    octets_[i] = e;
    row->addWidget(e, 1);
    if (i < 3) row->addWidget(plainLabel(".", this));
    connect(e, &QLineEdit::inputRejected, this, [this, i] { refuse(i); });
    // Texts set by the program skip the validator: they are held to the same rule here.
    connect(e, &QLineEdit::textChanged, this, [this, i, e, validator](const QString& t) {
      // The setText() below fires this slot again, but with a text accepted earlier or the empty
      // start text, so the second round ends it.
      if (validator->acceptable(t))
        shown_[i] = t;
      else
        e->setText(shown_[i]);
    });
    connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) {
      // textEdited comes from user edits and not from setText(), so the octets filled by spread()
      // do not call it again.
      if (t.contains('.') || t.trimmed().length() > 3) spread(i, t);
    });
  }
}

QString Ipv4Field::refusalText() {
  return QString::fromUtf8(pickText("Cada número de una dirección IP va de 0 a 255.",
                                    "IP 地址的每个数字须在 0 到 255 之间。",
                                    "Each number of an IP address is from 0 to 255."));
}

void Ipv4Field::refuse(int i) {
  QLineEdit* e = octets_[i];
  QToolTip::showText(e->mapToGlobal(QPoint(0, e->height())), plainToolTip(refusalText()), e);
  emit inputRefused(i);
}

void Ipv4Field::spread(int from, const QString& text) {
  QStringList parts = text.trimmed().split('.');
  int i = from;
  // Octets beyond the last part keep their text: "10.20" fills the first two, leaves the others
  // and puts the focus on index 0 + 2 - 1 = 1.
  for (int p = 0; p < parts.size() && i < 4; ++p, ++i) octets_[i]->setText(parts[p]);
  int focus = std::min(from + static_cast<int>(parts.size()) - 1, 3);
  octets_[focus]->setFocus();
  octets_[focus]->end(false);
}

bool Ipv4Field::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 4; ++i) {
      if (watched != octets_[i]) continue;
      // In the later octets the dot is swallowed even in the last one, where there is no next
      // octet to move to.
      if (key->text() == "." && i > 0) {  // the first octet takes dots for whole addresses
        if (i < 3) {
          octets_[i + 1]->setFocus();
          octets_[i + 1]->selectAll();
        }
        return true;
      }
      // A dot typed at the end of "192" moves on without being inserted. Typed elsewhere, or when
      // a dot is already there, it goes on to the line edit as part of a whole address.
      if (key->text() == "." && i == 0 && !octets_[0]->text().contains('.') && octets_[0]->text().length() > 0 &&
          octets_[0]->cursorPosition() == octets_[0]->text().length()) {
        octets_[1]->setFocus();
        octets_[1]->selectAll();
        return true;
      }
    }
  } else if (event->type() == QEvent::FocusOut) {
    // Catches a dotted text that the program put into the first octet, since that raises no
    // textEdited.
    for (auto* e : octets_)
      if (watched == e && (e->text().contains('.') || e->text().trimmed().length() > 3)) spread(0, e->text());
  }
  return QWidget::eventFilter(watched, event);
}

void Ipv4Field::setAddress(uint32_t a) {
  // The highest byte comes first: 0xC0A80001 is shifted by 24, 16, 8 and 0 and shows 192, 168, 0,
  // 1.
  for (int i = 0; i < 4; ++i) octets_[i]->setText(QString::number((a >> (24 - 8 * i)) & 0xFF));
}

uint32_t Ipv4Field::address() const {
  QString first = octets_[0]->text();
  if (first.contains('.')) {  // still holding a whole typed address
    // Reading can therefore change the shown octets and move the focus, although the method is
    // const.
    Ipv4Field* self = const_cast<Ipv4Field*>(this);
    self->spread(0, first);
  }
  uint32_t a = 0;
  for (int i = 0; i < 4; ++i) a = (a << 8) | static_cast<uint32_t>(octets_[i]->text().trimmed().toInt());
  return a;
}

void Ipv4Field::setText(const QString& dotted) { setAddress(parseAddressText(dotted.toStdString())); }

QString Ipv4Field::text() const { return QString::fromStdString(addressText(address())); }

bool Ipv4Field::isBlank() const {
  for (auto* e : octets_)
    if (!e->text().isEmpty()) return false;
  return true;
}

void Ipv4Field::setAccessibleName(const QString& name) {
  QWidget::setAccessibleName(name);
  for (int i = 0; i < 4; ++i) octets_[i]->setAccessibleName(QString("%1 %2").arg(name).arg(i + 1));
}

}  // namespace tarvo
