#pragma once

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace velkin::test {

// Runs the scope under a locale whose decimal point is a comma, as Qt programs do when the
// user's environment asks for one; the previous locale comes back at the end.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    previous_ = old ? old : "C";
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        active_ = std::localeconv()->decimal_point[0] == ',';
        if (active_) break;
      }
    }
    EXPECT_TRUE(active_) << "no comma-decimal locale installed (Debian package locales-all)";
  }
  ~CommaDecimalLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace velkin::test
