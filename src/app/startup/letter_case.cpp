#include "app/startup/letter_case.h"

#include <QString>

namespace korvane::startup {

std::string unicode_lower(std::string_view text) {
  return QString::fromUtf8(text).toLower().toStdString();
}

}  // namespace korvane::startup
