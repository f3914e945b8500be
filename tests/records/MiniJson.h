/*
 * Reads a whole JSON text into a tree of Value nodes by recursive descent. The parser keeps one
 * position in the text: value() looks at the next non-blank character, picks the kind from it and
 * calls itself for the members of objects and arrays. Malformed input ends in an exception, so a
 * caller gets either a complete tree or none.
 */
#pragma once
// Just enough JSON to read what read_xlsx.py prints.
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace minijson {

// kind tells which one of the other fields holds the data; the rest keep their defaults. A default
// Value is null.
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double n = 0;
  std::string s;
  std::vector<Value> a;
  std::map<std::string, Value> o;
  const Value& operator[](const std::string& k) const {
    // find keeps the lookup const and lets a missing key throw, where the map's own operator[]
    // would insert an empty entry.
    auto it = o.find(k);
    if (it == o.end()) throw std::runtime_error("no key " + k);
    return it->second;
  }
  const Value& operator[](size_t i) const { return a.at(i); }
};

class Parser {
 public:
  explicit Parser(const std::string& t) : t_(t) {}
  Value parse() {
    Value v = value();
    ws();
    if (i_ != t_.size()) throw std::runtime_error("trailing bytes");
    return v;
  }

 private:
  void ws() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\t' || t_[i_] == '\r')) ++i_;
  }
  // Skips blanks first, so on return i_ stands on the character returned and callers can step over
  // it with a plain ++i_.
  char peek() {
    ws();
    if (i_ >= t_.size()) throw std::runtime_error("unexpected end");
    return t_[i_];
  }
  void expect(char c) {
    if (peek() != c) throw std::runtime_error(std::string("expected ") + c);
    ++i_;
  }
  // Appends one code point as one to four bytes; 0xE9, for example, becomes C3 A9.
  static void utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  unsigned hex4() {
    if (i_ + 4 > t_.size()) throw std::runtime_error("short escape");
    unsigned v = static_cast<unsigned>(std::stoul(t_.substr(i_, 4), nullptr, 16));
    i_ += 4;
    return v;
  }
  std::string str() {
    expect('"');
    std::string out;
    // Reads t_ directly rather than through peek(), which would drop the blanks inside the string.
    while (i_ < t_.size() && t_[i_] != '"') {
      char c = t_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = t_.at(i_++);
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          unsigned cp = hex4();
          // Code points above 0xFFFF come as two escapes, ten bits in each: D83D DE00 gives
          // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp < 0xDC00 && t_.compare(i_, 2, "\\u") == 0) {
            i_ += 2;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
          }
          utf8(out, cp);
          break;
        }
        // A quote, backslash or slash stands for itself.
        default: out += e;
      }
    }
    expect('"');
    return out;
  }
  Value value() {
    Value v;
    char c = peek();
    if (c == '{') {
      v.kind = Value::Object;
      ++i_;
      if (peek() == '}') return ++i_, v;
      for (;;) {
        std::string k = str();
        expect(':');
        // A repeated key overwrites the earlier value.
        v.o[k] = value();
        // After a comma str() demands another key, so a trailing comma throws.
        if (peek() == ',') { ++i_; continue; }
        expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Value::Array;
      ++i_;
      if (peek() == ']') return ++i_, v;
      for (;;) {
        v.a.push_back(value());
        if (peek() == ',') { ++i_; continue; }
        expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Value::String;
      v.s = str();
      return v;
    }
    if (t_.compare(i_, 4, "null") == 0) return i_ += 4, v;
    if (t_.compare(i_, 4, "true") == 0) {
      v.kind = Value::Bool;
      v.b = true;
      i_ += 4;
      return v;
    }
    if (t_.compare(i_, 5, "false") == 0) {
      v.kind = Value::Bool;
      i_ += 5;
      return v;
    }
    v.kind = Value::Number;
    char* end = nullptr;
    // strtod finds the end of the number itself; if it consumes nothing, the character starts no
    // known value.
    v.n = std::strtod(t_.c_str() + i_, &end);
    if (end == t_.c_str() + i_) throw std::runtime_error("bad value");
    i_ = static_cast<size_t>(end - t_.c_str());
    return v;
  }
  // Only a reference: the text must outlive the parser.
  const std::string& t_;
  size_t i_ = 0;
};

inline Value parse(const std::string& text) { return Parser(text).parse(); }

}  // namespace minijson
