/*
 * Words, in the current language, what the user reads when the keychain stayed silent or is not
 * set up yet.
 */
#include "workspace/services/keychain_patience.h"

#include "credential/keychain_error_text.h"
#include "i18n/i18n.h"

namespace korvane::workspace {

std::string keychain_silent_text(keychain::KeychainOperation operation, std::chrono::milliseconds patience) {
  // Both casts drop the remainder: 5000 ms is 0 minutes and 5 seconds, so the seconds text is
  // used, while 120000 ms gives the prompt text with 2 minutes.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(patience).count();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(patience).count();
  const std::string reason =
      minutes > 0
          ? i18n::localize("secrets.keychain.prompt_unanswered", {{"minutes", std::to_string(minutes)}}).toStdString()
          : i18n::localize("secrets.keychain.silent", {{"seconds", std::to_string(seconds)}}).toStdString();
  return credential::describe_keychain_step(operation, reason);
}

std::string keychain_not_yet_text() {
  return i18n::localize("secrets.keychain.not_yet").toStdString();
}

}  // namespace korvane::workspace
