/*
 * Builds the manual window once, in its constructor, by writing the blocks from manualBlocks()
 * into a text browser through a cursor. The kind of block decides margins, size and weight, and
 * the flags of a run add bold or italic within it.
 */
#include "app/ui/ManualWindow.h"

#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/ui/ManualPage.h"
#include "app/Texts.h"

namespace tarvo {

ManualWindow::ManualWindow(QWidget* parent) : TopWindow(parent) {
  setWindowTitle(QString::fromUtf8(pickText("Manual de tarvo-client", "tarvo-client 使用手册", "tarvo-client manual")));
  setAccessibleName(windowTitle());
  text_ = new QTextBrowser(this);
  text_->setAccessibleName(windowTitle());
  text_->setOpenLinks(false);
  // Written run by run as plain text with its font: nothing of the page is read as markup.
  QTextCursor at(text_->document());
  // pointSizeF() is negative for a font sized in pixels, and 10 is used then. Margins and heading
  // sizes are multiples of this value.
  const double base = text_->font().pointSizeF() > 0 ? text_->font().pointSizeF() : 10;
  bool first = true;
  for (const ManualBlock& b : manualBlocks(manualSource())) {
    QTextBlockFormat block;
    block.setTopMargin(b.kind == ManualBlock::Heading ? base : b.kind == ManualBlock::Description ? 0 : base / 2);
    if (b.kind == ManualBlock::Description) block.setLeftMargin(base * 3);
    // A new document already has one empty block, which the first manual block takes over;
    // inserting there would leave a blank line on top.
    if (first)
      at.setBlockFormat(block);
    else
      at.insertBlock(block);
    first = false;
    for (const ManualRun& r : b.runs) {
      QTextCharFormat f;
      f.setFontWeight(r.bold || b.kind == ManualBlock::Title || b.kind == ManualBlock::Heading ? QFont::Bold
                                                                                               : QFont::Normal);
      f.setFontItalic(r.italic);
      if (b.kind == ManualBlock::Title) f.setFontPointSize(base * 1.5);
      if (b.kind == ManualBlock::Heading) f.setFontPointSize(base * 1.2);
      QString t = QString::fromStdString(r.text);
      // insertText() would turn a newline into a new paragraph with margins of its own; the line
      // separator breaks the line inside the block.
      t.replace('\n', QChar::LineSeparator);
      at.insertText(t, f);
    }
  }
  text_->moveCursor(QTextCursor::Start);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(text_);
  resize(760, 640);
}

}  // namespace tarvo
