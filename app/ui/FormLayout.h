#pragma once
// Small helpers the settings and test pages lay their controls out with.
#include <QGridLayout>
#include <QLabel>
#include <QString>
#include <string>

#include "app/ui/PlainText.h"

namespace tarvo {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline QString qs(const char* s) { return QString::fromUtf8(s); }

// A caption in column `col` and its field beside it; the field is named after the caption.
template <typename Field>
Field* addLabelled(QGridLayout* grid, int row, int col, const QString& caption, Field* field) {
  auto* label = plainLabel(caption);
  label->setBuddy(field);
  field->setAccessibleName(caption);
  grid->addWidget(label, row, col);
  grid->addWidget(field, row, col + 1);
  return field;
}

}  // namespace tarvo
