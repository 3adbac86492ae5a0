#include "app/startup/letter_case.h"

#include <QString>

namespace korvane::startup {

std::string unicode_lower(std::string_view text) {
  return QString::fromUtf8(text).toLower().toStdString();
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace korvane::startup
