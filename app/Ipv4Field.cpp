/*
 * Edits an IPv4 address in four boxes, one per octet, and converts it to and from a 32-bit number
 * with the first octet in the top byte. Key presses pass through eventFilter(), which drops
 * unwanted characters and can turn a dot into a move to the next box; a whole address pasted into
 * the first box is split over the others by spread(). Empty boxes read as 0, so isBlank() is
 * needed to tell an empty field from 0.0.0.0.
 */
#include "app/Ipv4Field.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "app/PlainText.h"

namespace tarvo {

Ipv4Field::Ipv4Field(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  for (int i = 0; i < 4; ++i) {
    auto* e = new QLineEdit(this);
    e->setAlignment(Qt::AlignCenter);
    e->setMaxLength(i == 0 ? 15 : 3);  // the first octet also takes a whole pasted address
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("0000") + 8);
    e->installEventFilter(this);
    octets_[i] = e;
    row->addWidget(e, 1);
    if (i < 3) row->addWidget(plainLabel(".", this));
    // textEdited fires for user edits and not for setText(), so spread() does not trigger itself.
    connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) {
      if (t.contains('.') || t.length() > 3) spread(i, t);
    });
  }
}

void Ipv4Field::spread(int from, const QString& text) {
  QStringList parts = text.split('.');
  int i = from;
  for (int p = 0; p < parts.size() && i < 4; ++p, ++i) {
    QString digits = parts[p].trimmed().left(3);
    if (!digits.isEmpty() && digits.toInt() > 255) digits = "255";
    octets_[i]->setText(digits);
  }
  // "10." splits into "10" and an empty part, so the next box is cleared and gets the focus; four
  // parts from box 0 end in box 3.
  int focus = std::min(from + static_cast<int>(parts.size()) - 1, 3);
  octets_[focus]->setFocus();
  octets_[focus]->end(false);
}

bool Ipv4Field::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 4; ++i) {
      if (watched != octets_[i]) continue;
      if (key->text() == "." && i > 0) {  // the first octet takes dots for whole addresses
        if (i < 3) {
          octets_[i + 1]->setFocus();
          octets_[i + 1]->selectAll();
        }
        return true;
      }
      // A dot at the end of the first octet moves on; elsewhere in that box it enters the text,
      // and textEdited then splits it.
      if (key->text() == "." && i == 0 && !octets_[0]->text().contains('.') && octets_[0]->text().length() > 0 &&
          octets_[0]->cursorPosition() == octets_[0]->text().length()) {
        octets_[1]->setFocus();
        octets_[1]->selectAll();
        return true;
      }
      // Keys without printable text, such as Backspace and Tab, still pass.
      if (!key->text().isEmpty() && key->text()[0].isPrint() && !key->text()[0].isDigit() && key->text() != ".")
        return true;  // only digits and dots
    }
  } else if (event->type() == QEvent::FocusOut) {
    for (auto* e : octets_)
      if (watched == e && (e->text().contains('.') || e->text().length() > 3)) spread(0, e->text());
  }
  return QWidget::eventFilter(watched, event);
}

void Ipv4Field::setAddress(uint32_t a) {
  // 0xC0A801FE gives 192, 168, 1 and 254, as the shift runs 24, 16, 8, 0.
  for (int i = 0; i < 4; ++i) octets_[i]->setText(QString::number((a >> (24 - 8 * i)) & 0xFF));
}

uint32_t Ipv4Field::address() const {
  uint32_t a = 0;
  QString first = octets_[0]->text();
  if (first.contains('.')) {  // still holding a whole typed address
    // Reading can therefore rewrite the boxes and move the focus, though the method is const.
    Ipv4Field* self = const_cast<Ipv4Field*>(this);
    self->spread(0, first);
  }
  for (int i = 0; i < 4; ++i) a = (a << 8) | static_cast<uint32_t>(std::clamp(octets_[i]->text().toInt(), 0, 255));
  return a;
}

void Ipv4Field::setText(const QString& dotted) {
  QStringList parts = dotted.split('.');
  // "10.1" gives 10.1.0.0. Values over 255 are not clamped here, only when address() reads them.
  for (int i = 0; i < 4; ++i) octets_[i]->setText(i < parts.size() ? QString::number(parts[i].toInt()) : "0");
}

QString Ipv4Field::text() const {
  uint32_t a = address();
  return QString("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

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
