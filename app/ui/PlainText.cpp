#include "app/ui/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace tarvo {

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);  // before the text, so it is never parsed as anything else
  l->setText(text);
  return l;
}

QString plainToolTip(const QString& text) {
  // Tool tips have no format of their own: escape the text into the rich text they are read as.
  // No text stays no text, so the tool tip is removed rather than shown as an empty box.
  if (text.isEmpty()) return {};
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace tarvo
