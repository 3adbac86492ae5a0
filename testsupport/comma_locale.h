#pragma once

// A German numeric locale, which writes a decimal comma, in force for the object's lifetime:
// Qt sets the user's locale at start, so what reads or writes numbers must not follow it.

#include <optional>
#include <string>

#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

class CommaLocale {
 public:
  CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  // Back to the C locale's numbers.
  ~CommaLocale();

  // False where this machine cannot build the locale (why_not says what localedef printed).
  bool made() const { return made_; }
  const std::string& why_not() const { return why_not_; }
  // The locale was built and LC_NUMERIC now follows it.
  bool in_force() const { return in_force_; }

 private:
  TempDir dir_{"korvane-locale"};
  std::optional<ScopedEnv> path_;
  bool made_ = false;
  bool in_force_ = false;
  std::string why_not_;
};

}  // namespace korvane::testsupport
