#pragma once
// The program's manual page, built into it, and read into blocks of styled text for the manual
// window (F1), which sets them as plain text runs: nothing of the page is ever read as markup.
#include <string>
#include <vector>

namespace tarvo {

// The roff source of tarvo-client(1), as packaging/ installs it.
const char* manualSource();

struct ManualRun {
  std::string text;
  bool bold = false;
  bool italic = false;
};

struct ManualBlock {
  enum Kind { Title, Heading, Paragraph, Term, Description } kind = Paragraph;
  std::vector<ManualRun> runs;
  std::string plain() const;  // the runs' text
};

// The man macros the page uses (.TH .SH .SS .PP .TP .br and the font macros .B .I .BR .BI .IR .RB
// .RI, with \fB \fI \fR \fP and \-). A .br becomes a line break in its block.
std::vector<ManualBlock> manualBlocks(const std::string& roff);

}  // namespace tarvo
