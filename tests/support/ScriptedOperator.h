/*
 * Stands in for the dialogs and clock behind Operator, so a widget test needs nobody at the
 * screen. A test queues its answers first, lets the code under test call the overrides, then
 * checks what they recorded. An empty queue gives a default answer instead of blocking.
 */
#pragma once
// An operator for widget tests: records every text shown, answers as scripted.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/Operator.h"

namespace tarvo::testing {

struct ScriptedOperator : Operator {
  struct Shown {
    std::string title, text;
    Modality modality;
    bool question;
    Answer defaultAnswer = Answer::No;  // questions only: what Enter would have answered
  };
  std::vector<Shown> shown;
  std::deque<bool> answers;                      // questions; Yes when empty
  std::deque<std::optional<std::string>> files;  // open and save dialogs; cancel when empty
  std::vector<std::string> fileFilters, defaultNames;
  std::tm clock{};

  ScriptedOperator() {
    // tm counts years from 1900 and months from 0, so this is Thursday 5 March 2026, 07:08:09.
    // Nothing here derives the weekday: a test that moves the date sets tm_wday too.
    clock.tm_year = 2026 - 1900;
    clock.tm_mon = 2;
    clock.tm_mday = 5;
    clock.tm_hour = 7;
    clock.tm_min = 8;
    clock.tm_sec = 9;
    clock.tm_wday = 4;
  }
  void info(const std::string& text, Modality m, const std::string& title) override {
    shown.push_back({title, text, m, false});
  }
  // The unnamed callback is never called; the queue alone decides the answer.
  bool question(const std::string& title, const std::string& text, Modality m, Answer defaultAnswer,
                const std::function<bool()>&) override {
    shown.push_back({title, text, m, true, defaultAnswer});
    if (answers.empty()) return true;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  // Open, save and folder dialogs share this one queue, so entries must follow the order the
  // dialogs appear in; a queued nullopt cancels just one.
  std::optional<std::string> next() {
    if (files.empty()) return std::nullopt;
    auto f = files.front();
    files.pop_front();
    return f;
  }
  std::optional<std::string> openFile(const std::string& filter, const std::string&) override {
    fileFilters.push_back(filter);
    return next();
  }
  std::optional<std::string> saveFile(const std::string& name, const std::string& filter) override {
    defaultNames.push_back(name);
    fileFilters.push_back(filter);
    return next();
  }
  int folderDialogs = 0;
  std::string folderTitle;
  std::optional<std::string> chooseFolder(const std::string& title) override {
    ++folderDialogs;
    folderTitle = title;
    return next();
  }
  std::tm now() override { return clock; }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (auto& s : shown) t.push_back(s.text);
    return t;
  }
};

}  // namespace tarvo::testing
