// A look over the program's sources: no view that can show outside text is made in
// Qt's automatic (rich) text format. Labels come from plainLabel(), message boxes from
// the operator, tool tips through plainToolTip().
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rule {
  const char* what;
  std::regex pattern;
  const char* allowedIn;   // the one file that may do it ("" for none)
  const char* unlessWith;  // a line that also holds this is fine ("" for never)
};

const std::vector<Rule>& rules() {
  static const std::vector<Rule> r = {
      {"a QLabel made outside plainLabel()", std::regex(R"(new\s+QLabel\b|<\s*QLabel\s*>\s*\(|\bQLabel\s+\w+\s*[({;])"),
       "app/PlainText.cpp", ""},
      {"a message box outside the operator", std::regex(R"(\bQ(MessageBox|InputDialog|ProgressDialog|ErrorMessage)\b)"),
       "app/Operator.cpp", ""},
      {"a tool tip or what's-this not through plainToolTip()",
       std::regex(R"(setToolTip\s*\(|ToolTipRole|QToolTip::showText|setWhatsThis\s*\()"), "", "plainToolTip("},
      {"rich or automatic text", std::regex(R"(Qt::(RichText|AutoText|MarkdownText)\b|\bset(Html|Markdown)\s*\()"), "",
       ""},
  };
  return r;
}

// The code of a line: its // comment and the insides of its string literals dropped.
std::string code(const std::string& line) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false, out += c;
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    if (c == '"') quoted = true;
    out += c;
  }
  return out;
}

// Findings in one file's text; `file` is its path from the source root.
std::vector<std::string> scan(const std::string& file, const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::string c = code(line);
    if (c.rfind("#include", 0) == 0) continue;
    for (const Rule& r : rules()) {
      if (file == r.allowedIn) continue;
      if (*r.unlessWith && c.find(r.unlessWith) != std::string::npos) continue;
      if (std::regex_search(c, r.pattern))
        found.push_back(file + ":" + std::to_string(n) + ": " + r.what + ": " + line);
    }
  }
  return found;
}

TEST(PlainTextScan, CatchesEachWayOfMakingARichView) {
  struct Case {
    const char* file;
    const char* line;
    bool found;
  };
  const Case cases[] = {
      {"livepage/X.cpp", "  auto* l = new QLabel(text, this);", true},
      {"livepage/X.cpp", "  QLabel label(\"a\");", true},
      {"livepage/X.cpp", "  auto l = std::make_unique<QLabel>(t);", true},
      {"livepage/X.cpp", "  QMessageBox::warning(this, t, path);", true},
      {"livepage/X.cpp", "  QProgressDialog d(path, {}, 0, 1);", true},
      {"livepage/X.cpp", "  b->setToolTip(path);", true},
      {"livepage/X.cpp", "  if (role == Qt::ToolTipRole) return name;", true},
      {"livepage/X.cpp", "  l->setTextFormat(Qt::AutoText);", true},
      {"livepage/X.cpp", "  view->setHtml(text);", true},
      {"app/PlainText.cpp", "  auto* l = new QLabel(parent);", false},
      {"app/Operator.cpp", "  QMessageBox box(QMessageBox::NoIcon, t, x);", false},
      {"livepage/X.cpp", "  b->setToolTip(plainToolTip(path));", false},
      {"livepage/X.cpp", "  QLabel* value(const QString& t);", false},
      {"livepage/X.cpp", "  auto* l = plainLabel(t, this);  // not a new QLabel(...)", false},
      {"livepage/X.cpp", "  trace(\"new QLabel(\");", false},
      {"livepage/X.cpp", "#include <QMessageBox>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(!scan(c.file, c.line).empty(), c.found) << c.file << ": " << c.line;
}

TEST(PlainTextScan, NoSourceMakesARichView) {
  const fs::path root = TARVO_SOURCE_DIR;
  // Everything the program is built from; tests, tools and the simulator show nothing to an operator.
  const std::vector<std::string> skipped = {"tests", "fuzz", "bench", "devsim", "packaging", "scripts", "docs"};
  std::vector<std::string> found;
  size_t files = 0;
  for (const auto& top : fs::directory_iterator(root)) {
    std::string name = top.path().filename().string();
    if (!top.is_directory() || name.empty() || name[0] == '.' || name.rfind("build", 0) == 0) continue;
    if (std::find(skipped.begin(), skipped.end(), name) != skipped.end()) continue;
    for (const auto& f : fs::recursive_directory_iterator(top.path())) {
      std::string ext = f.path().extension().string();
      if (!f.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(f.path());
      std::stringstream text;
      text << in.rdbuf();
      // With / on every system: the rules name their files so.
      for (auto& s : scan(fs::relative(f.path(), root).generic_string(), text.str())) found.push_back(s);
      ++files;
    }
  }
  EXPECT_GT(files, 50u);
  for (const auto& s : found) ADD_FAILURE() << s;
}

}  // namespace
