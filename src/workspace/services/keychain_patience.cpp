#include "workspace/services/keychain_patience.h"

#include "credential/keychain_error_text.h"
#include "i18n/i18n.h"

namespace korvane::workspace {

std::string keychain_silent_text(keychain::KeychainOperation operation, std::chrono::milliseconds patience) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(patience).count();
  const std::string reason =
      i18n::localize("secrets.keychain.silent", {{"seconds", std::to_string(seconds)}}).toStdString();
  return credential::describe_keychain_step(operation, reason);
}

}  // namespace korvane::workspace
