/*
 * Builds two dialogs that live differently. The list of impossible records is created on the heap,
 * shown without blocking, and deletes itself when closed. The merge choice lives on the stack,
 * blocks its caller in exec(), and hands back an index into the caller's own vector.
 */
#include "archive/ui/ArchiveDialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/Texts.h"
#include "app/ui/PlainText.h"
#include "archive/ArchiveTexts.h"

namespace tarvo {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string recordLine(const ImpossibleRecord& i) {
  const CountRecord& r = i.record;
  const char* word = RecordTypeTable::word(r.type);
  // word() may give null for a type; the number is printed in any case and the word stays empty.
  return format("%s  %d  %d %s  %04d-%02d-%02d %02d:%02d:%02d  %d  %d", deviceLabel(i.device).c_str(), r.id, r.type,
                word ? word : "", r.fullYear(), r.month, r.day, r.hour, r.minute, r.second, r.inCount, r.outCount);
}

}  // namespace

void showImpossibleRecords(QWidget* parent, const std::vector<ImpossibleRecord>& shown, int64_t total) {
  auto* dialog = new QDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(q(impossibleTitleText()));
  auto* box = new QVBoxLayout(dialog);
  // The extra label appears only when the list holds fewer records than there are in total.
  if (total > static_cast<int64_t>(shown.size()))
    box->addWidget(plainLabel(q(impossibleShownText(shown.size(), total)), dialog));
  auto* list = new QPlainTextEdit(dialog);
  list->setReadOnly(true);
  list->setLineWrapMode(QPlainTextEdit::NoWrap);
  list->setAccessibleName(q(impossibleTitleText()));
  QStringList lines;
  for (const ImpossibleRecord& r : shown) lines.append(q(recordLine(r)));
  list->setPlainText(lines.join('\n'));
  box->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // Close has the reject role in a button box, so its click arrives as rejected, not accepted.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  box->addWidget(buttons);
  dialog->resize(720, 420);
  dialog->show();
}

std::optional<int> chooseMergeTarget(QWidget* parent, const std::vector<DeviceEntry>& devices) {
  QDialog choose(parent);
  choose.setWindowTitle(q(mergeIntoText()));
  auto* layout = new QVBoxLayout(&choose);
  auto* targets = new QComboBox(&choose);
  targets->setAccessibleName(q(mergeIntoText()));
  // Maps combo box positions back to rows of `devices`, since unidentified ones are skipped. With
  // rows 0 and 2 identified, choosing the second entry returns 2.
  std::vector<int> rows;
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].device.identified()) {
      targets->addItem(q(deviceLabel(devices[i].device)));
      rows.push_back(static_cast<int>(i));
    }
  layout->addWidget(targets);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &choose);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &choose, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &choose, &QDialog::reject);
  // With no target the dialog is not even opened; currentIndex() would be -1 and must not index
  // `rows`.
  if (rows.empty() || choose.exec() != QDialog::Accepted) return std::nullopt;
  return rows[static_cast<size_t>(targets->currentIndex())];
}

}  // namespace tarvo
