/*
 * Parses doubles with strtod_l under its own C numeric locale, leaving the process's locale alone.
 */
#include "base/c_number.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace korvane::base {
namespace {

locale_t c_numeric() {
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return c;
}

}  // namespace

double c_locale_double(std::string_view text) {
  // strtod_l needs a terminating null, which a view may lack.
  const std::string terminated(text);
  return strtod_l(terminated.c_str(), nullptr, c_numeric());
}

}  // namespace korvane::base
