/*
 * Converts and compares UTF-8 text; the Unicode functions go through QString and back, so
 * ill-formed input comes out with U+FFFD from each of them.
 */
#include "app/startup/text.h"

#include <QString>

namespace korvane::startup {
namespace {

QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  // Qt's decoder replaces each ill-formed sequence with U+FFFD.
  return to_qstring(bytes).toStdString();
}

std::string unicode_lower(std::string_view text) { return to_qstring(text).toLower().toStdString(); }

std::string unicode_trim(std::string_view text) { return to_qstring(text).trimmed().toStdString(); }

// Folds only A to Z, byte by byte: "Tab" equals "TAB", while an accented capital and its small
// form stay different. Two empty views are equal.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace korvane::startup
