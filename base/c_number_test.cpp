#include "base/c_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "testsupport/comma_locale.h"

namespace korvane::base {
namespace {

// Under a locale that writes a decimal comma (as Qt may set at start) a number keeps its
// point, and the ends of a double's range read as the C library reads them.
TEST(CLocaleDouble, ReadsAPointWhateverTheNumericLocale) {
  testsupport::CommaLocale comma;
  if (!comma.made()) GTEST_SKIP() << "no German locale could be made: " << comma.why_not();
  ASSERT_TRUE(comma.in_force());
  const double in_force = std::strtod("1.54", nullptr);
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"1.54", 1.54},       {"-2.5e3", -2500.0},    {"1E2", 100.0},  {"0.5]", 0.5},  // what follows is not read
      {"1e400", kInfinity}, {"-1e400", -kInfinity}, {"1e-400", 0.0}, {"", 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(c_locale_double(c.text), c.value) << c.text;
  // Only as much as it is given: the digits after the view are not read.
  EXPECT_EQ(c_locale_double(std::string_view("1.25", 3)), 1.2);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(in_force, 1.0) << "the comma locale was in force";
}

}  // namespace
}  // namespace korvane::base
