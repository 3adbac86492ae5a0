#include "testsupport/comma_locale.h"

#include <clocale>
#include <vector>

#include "testsupport/process.h"

namespace korvane::testsupport {

CommaLocale::CommaLocale() {
  const auto built = run({"localedef", "-i", "de_DE", "-f", "UTF-8", (dir_.path() / "de_DE.UTF-8").string()});
  if (built.exit_code != 0) {
    why_not_ = built.output;
    return;
  }
  made_ = true;
  path_.emplace("LOCPATH", dir_.path().string());
  in_force_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

CommaLocale::~CommaLocale() {
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace korvane::testsupport
