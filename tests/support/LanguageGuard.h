#pragma once
// Puts back the operator's language a test found, however the test ends (a failed ASSERT too),
// so that the next test of the program starts in the language it expects.
#include "app/Texts.h"

namespace tarvo::testing {

class LanguageGuard {
 public:
  LanguageGuard() : saved_(languageId()) {}
  ~LanguageGuard() { setLanguageId(saved_); }
  LanguageGuard(const LanguageGuard&) = delete;
  LanguageGuard& operator=(const LanguageGuard&) = delete;

 private:
  int saved_;
};

}  // namespace tarvo::testing
