#pragma once
// What a helper script prints, one record a line, fields between tabs; a backslash escapes a
// tab, a line end or itself inside a field, so any text comes through as it was.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::testing {

using ScriptLine = std::vector<std::string>;

inline std::vector<ScriptLine> scriptLines(const std::string& python, const std::string& script,
                                           const std::string& arg) {
  const std::string cmd = "'" + python + "' '" + script + "' '" + arg + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + script);
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (::pclose(p) != 0) throw std::runtime_error(script + " failed: " + out);
  std::vector<ScriptLine> lines;
  ScriptLine line(1);
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.assign(1, std::string());
    } else if (c == '\t') {
      line.emplace_back();
    } else if (c == '\\' && i + 1 < out.size()) {
      const char e = out[++i];
      line.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      line.back() += c;
    }
  }
  if (line.size() > 1 || !line[0].empty()) throw std::runtime_error(script + " ended inside a line");
  return lines;
}

}  // namespace tarvo::testing
