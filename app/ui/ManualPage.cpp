/*
 * Turns roff source into a list of blocks, each holding runs of text with a bold or italic flag.
 * manualBlocks() reads line by line: a macro line changes the state or starts a block, and text
 * goes through the line() helper, which picks the block it belongs to. From there addText()
 * resolves the escapes and addRun() stores the pieces. The flags open and termNext carry the state
 * from one input line to the next.
 */
#include "app/ui/ManualPage.h"

#include <cctype>
#include <sstream>

namespace tarvo {

namespace {

enum class Font { Roman, Bold, Italic };

Font fontOf(char f) { return f == 'B' ? Font::Bold : f == 'I' ? Font::Italic : Font::Roman; }

// Text in the same font as the last run is appended to it, so neighbouring runs differ in font.
// Empty text is dropped, which line() relies on when it looks at the last character of a run.
void addRun(std::vector<ManualRun>& runs, const std::string& text, Font font) {
  if (text.empty()) return;
  ManualRun r{text, font == Font::Bold, font == Font::Italic};
  if (!runs.empty() && runs.back().bold == r.bold && runs.back().italic == r.italic)
    runs.back().text += text;
  else
    runs.push_back(r);
}

// Text with its escapes, starting in `base`; \fP and \fR go back to it.
void addText(std::vector<ManualRun>& runs, const std::string& s, Font base) {
  Font font = base;
  std::string pending;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      pending += s[i];
      continue;
    }
    char e = s[++i];
    if (e == 'f' && i + 1 < s.size()) {
      addRun(runs, pending, font);
      pending.clear();
      char f = s[++i];
      // \fP returns to the font this call began with, not to the one before the last change. \fR
      // gives Roman even inside a bold heading.
      font = f == 'P' || f == 'R' ? (f == 'P' ? base : Font::Roman) : fontOf(f);
    } else if (e == 'e') {
      pending += '\\';
    } else {
      pending += e;  // \- and the like: the character itself
    }
  }
  addRun(runs, pending, font);
}

std::vector<std::string> macroArgs(const std::string& rest) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i >= rest.size()) break;
    std::string a;
    if (rest[i] == '"') {
      // Quotes keep spaces inside one argument, and "" gives an empty one. Without a closing quote
      // the argument runs to the end of the line.
      ++i;
      while (i < rest.size() && rest[i] != '"') a += rest[i++];
      ++i;
    } else {
      while (i < rest.size() && rest[i] != ' ') a += rest[i++];
    }
    args.push_back(a);
  }
  return args;
}

}  // namespace

std::string ManualBlock::plain() const {
  std::string s;
  for (const ManualRun& r : runs) s += r.text;
  return s;
}

std::vector<ManualBlock> manualBlocks(const std::string& roff) {
  std::vector<ManualBlock> blocks;
  bool open = false;      // the last block takes running text
  bool termNext = false;  // after .TP: the next line is a term
  auto start = [&](ManualBlock::Kind k) {
    blocks.push_back({k, {}});
    open = true;
  };
  // Each input line of running text: where it goes, a space between it and the one before.
  auto line = [&]() -> std::vector<ManualRun>& {
    // Checked first because .TP leaves the previous block open; otherwise the term would be joined
    // to that block.
    if (termNext) {
      start(ManualBlock::Term);
      termNext = false;
    } else if (open && blocks.back().kind == ManualBlock::Term) {
      start(ManualBlock::Description);
    } else if (!open) {
      start(ManualBlock::Paragraph);
    } else if (!blocks.back().runs.empty() && blocks.back().runs.back().text.back() != '\n') {
      // The space stands for the line end of the source; after a .br the run ends in a newline and
      // needs none.
      addRun(blocks.back().runs, " ", Font::Roman);
    }
    return blocks.back().runs;
  };

  std::istringstream in(roff);
  std::string text;
  while (std::getline(in, text)) {
    // Blank lines and roff comments are skipped without closing the block, so the text after them
    // still joins it.
    if (text.empty() || text.rfind(".\\\"", 0) == 0) continue;
    if (text[0] != '.') {
      addText(line(), text, Font::Roman);
      continue;
    }
    size_t space = text.find(' ');
    std::string macro = text.substr(1, space == std::string::npos ? std::string::npos : space - 1);
    std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
    std::vector<std::string> args = macroArgs(rest);
    if (macro == "TH") {
      std::string name = args.empty() ? "" : args[0];
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // With the arguments TARVO-CLIENT and 1 the title is "tarvo-client(1)"; without a section
      // the brackets are left out.
      blocks.push_back({ManualBlock::Title, {{name + (args.size() > 1 ? "(" + args[1] + ")" : ""), true, false}}});
      open = false;
    } else if (macro == "SH" || macro == "SS") {
      ManualBlock b{ManualBlock::Heading, {}};
      addText(b.runs, rest.size() > 1 && rest.front() == '"' ? rest.substr(1, rest.size() - 2) : rest, Font::Bold);
      blocks.push_back(b);
      open = termNext = false;
    } else if (macro == "PP" || macro == "P" || macro == "LP") {
      // No block is made here, only the open one closed, so several .PP in a row leave no empty
      // paragraphs.
      open = termNext = false;
    } else if (macro == "TP") {
      termNext = true;
    } else if (macro == "br") {
      if (open) addRun(blocks.back().runs, "\n", Font::Roman);
    } else if (macro == "B" || macro == "I") {
      std::string all;
      for (size_t i = 0; i < args.size(); ++i) all += (i ? " " : "") + args[i];
      addText(line(), all, fontOf(macro[0]));
    } else if (macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
               std::string("BIR").find(macro[1]) != std::string::npos) {
      // Alternating fonts, the arguments run together.
      std::vector<ManualRun>& runs = line();
      // The arguments take the macro's two letters in turn: .BR with "ls" and "(1)" gives a bold
      // "ls" and a Roman "(1)", with no space between.
      for (size_t i = 0; i < args.size(); ++i) addText(runs, args[i], fontOf(macro[i % 2]));
    }
    // Any other request changes nothing a reader of this page would miss.
  }
  return blocks;
}

}  // namespace tarvo
