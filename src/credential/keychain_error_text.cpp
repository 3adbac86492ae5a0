/*
 * Builds the message for a failed keychain operation from two parts. The error's kind is first
 * worded as a reason, which is then placed in the sentence for the operation. The installed
 * describer takes the same path, so failures worded by the keychain code read alike. The locale is
 * looked up for each text, and none is cached.
 */
#include "credential/keychain_error_text.h"

#include "i18n/lookup.h"

namespace korvane::credential {
namespace {

// A key without a text is returned as it is, so the message is never silently empty.
std::string text(std::string_view key, const i18n::Args& args = {}) {
  const auto locale = i18n::locale_name(i18n::current_locale_value());
  auto hit = i18n::lookup(locale, key);
  return hit ? i18n::fill_placeholders(hit->text, args) : std::string(key);
}

std::string reason(const keychain::KeychainError& e) {
  using K = keychain::KeychainError::Kind;
  switch (e.kind) {
    case K::NoAccess: return text("secrets.keychain.no_access");
    case K::BadEncoding: return text("secrets.keychain.bad_encoding");
    case K::TooLong: {
      const std::string limit = std::to_string(e.limit);
      return text("secrets.keychain.too_long", {{"limit", limit}});
    }
    case K::Ambiguous: {
      const auto locale = i18n::locale_name(i18n::current_locale_value());
      const std::string count = std::to_string(e.entries.size());
      // The plural form is chosen for the same locale that text looks up; two entries in English
      // take the ".other" text with a count of 2.
      return text(i18n::plural_key_in(locale, "secrets.keychain.ambiguous", e.entries.size()), {{"count", count}});
    }
    case K::NoStore: return text("secrets.keychain.no_store");
    default: return keychain::wrapper_text(e);  // untranslated, as the wrapper words it
  }
}

}  // namespace

std::string describe_keychain_error(keychain::KeychainOperation operation, keychain::KeychainError error) {
  return describe_keychain_step(operation, reason(error));
}

std::string describe_keychain_step(keychain::KeychainOperation operation, const std::string& why) {
  // Starts with a real key, so a value outside the enum still gives a whole sentence.
  const char* key = "secrets.keychain.open_failed";
  switch (operation) {
    case keychain::KeychainOperation::Open: key = "secrets.keychain.open_failed"; break;
    case keychain::KeychainOperation::Read: key = "secrets.keychain.read_failed"; break;
    case keychain::KeychainOperation::Write: key = "secrets.keychain.write_failed"; break;
    case keychain::KeychainOperation::Delete: key = "secrets.keychain.delete_failed"; break;
  }
  return text(key, {{"reason", why}});
}

void install_keychain_texts() {
  keychain::set_keychain_describer([](keychain::KeychainOperation operation, const keychain::KeychainError& error) {
    return describe_keychain_error(operation, error);
  });
}

}  // namespace korvane::credential
