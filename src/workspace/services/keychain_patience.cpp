#include "workspace/services/keychain_patience.h"

#include "i18n/i18n.h"

namespace korvane::workspace {

std::string keychain_silent_text(std::chrono::milliseconds patience) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(patience).count();
  return i18n::localize("app_lock.keychain_silent", {{"seconds", std::to_string(seconds)}}).toStdString();
}

}  // namespace korvane::workspace
