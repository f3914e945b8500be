#include "app/ui/AccessKeys.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

namespace tarvo {

namespace {

const char* const KEY_PROPERTY = "tarvoAccessKey";
const char* const ENGLISH_PROPERTY = "tarvoEnglishCaption";

bool isLatinLetter(QChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool hasLatin(const QString& s) {
  for (QChar c : s)
    if (isLatinLetter(c)) return true;
  return false;
}

// The letters of `s` in the order a key is looked for: each word's first, then the others.
QString candidates(const QString& s) {
  QString firsts, rest;
  bool wordStart = true;
  for (QChar c : s) {
    if (isLatinLetter(c)) (wordStart ? firsts : rest) += c.toUpper();
    wordStart = !c.isLetterOrNumber();
  }
  return firsts + rest;
}

}  // namespace

QString keyedCaption(const QString& plain, QChar key) {
  if (key.isNull()) return plain;
  QString text = plain;
  text.replace('&', "&&");
  if (hasLatin(plain)) {
    // The first of the key's letters that starts a word, else its first one.
    int at = -1;
    for (int i = 0; i < text.size() && at < 0; ++i)
      if (text[i].toUpper() == key.toUpper() && (i == 0 || !text[i - 1].isLetterOrNumber())) at = i;
    if (at < 0) at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at >= 0) return text.insert(at, '&');
  }
  return text + "(&" + key.toUpper() + ")";
}

QString plainCaption(const QString& keyed) {
  static const QRegularExpression suffix("\\(&[^&]\\)(\\.\\.\\.|…)?$");
  QString text = keyed;
  QRegularExpressionMatch m = suffix.match(text);
  if (m.hasMatch()) text = text.left(m.capturedStart()) + m.captured(1);
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

QChar accessKeyOf(const QString& keyed) {
  for (int i = 0; i + 1 < keyed.size(); ++i) {
    if (keyed[i] != '&') continue;
    if (keyed[i + 1] != '&') return keyed[i + 1].toUpper();
    ++i;
  }
  return {};
}

void setEnglishCaption(QAbstractButton* b, const char* english) { b->setProperty(ENGLISH_PROPERTY, QString(english)); }

void setKeyedText(QAbstractButton* b, const QString& plain) {
  QString key = b->property(KEY_PROPERTY).toString();
  b->setText(keyedCaption(plain, key.isEmpty() ? QChar() : key[0]));
  b->setAccessibleName(plain);
}

void assignAccessKeys(QWidget* window, const QString& taken) {
  QString used = taken.toUpper();
  const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
  for (QPushButton* b : buttons) {
    QChar k = accessKeyOf(b->text());
    if (!k.isNull()) used += k;
  }
  for (QPushButton* b : buttons) {
    if (!accessKeyOf(b->text()).isNull() || plainCaption(b->text()).isEmpty()) continue;
    const QString plain = b->text();
    // A Latin caption takes one of its own letters, so its text stays as it is; a Chinese one the
    // English caption's, then any. With every one of them taken (a page has more buttons than the
    // alphabet has letters) the first not a menu's is shared: Alt and that letter then moves between the buttons
    // that share it, as toolkits do with a key marked twice.
    const QString own = hasLatin(plain) ? candidates(plain) : candidates(b->property(ENGLISH_PROPERTY).toString());
    const QString from = hasLatin(plain) ? own : own + "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QChar key;
    for (QChar c : from)
      if (!used.contains(c)) {
        key = c;
        break;
      }
    for (QChar c : from)  // never a menu's: Alt and it must open that menu
      if (key.isNull() && !taken.toUpper().contains(c)) key = c;
    if (key.isNull()) continue;
    used += key;
    b->setProperty(KEY_PROPERTY, QString(key));
    setKeyedText(b, plain);
  }
}

}  // namespace tarvo
