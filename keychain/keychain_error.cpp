/*
 * Sorts GLib errors from libsecret, D-Bus and GIO into the program's own kinds, and turns a kind
 * into text. keychain_error_of picks the kind by the error's domain and code; failure_text then
 * hands it to the installed describer, or to wrapper_text while none is set. The describer is the
 * only state shared between calls, and it is atomic so that one thread can install it while
 * another words a failure.
 */
#include "keychain/keychain_error.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <atomic>

namespace korvane::keychain {
namespace {

std::atomic<KeychainDescriber> describer{nullptr};

}  // namespace

KeychainError keychain_error(KeychainError::Kind kind, std::string detail) {
  KeychainError e;
  e.kind = kind;
  e.detail = std::move(detail);
  return e;
}

void set_keychain_describer(KeychainDescriber d) {
  describer.store(d);
}

std::string failure_text(const KeychainFailure& failure) {
  // Loaded once, so the pointer that was tested is the one called, even if another thread installs
  // a different describer in between.
  if (auto d = describer.load()) return d(failure.operation, failure.error);
  return wrapper_text(failure.error);
}

std::string wrapper_text(const KeychainError& e) {
  using K = KeychainError::Kind;
  switch (e.kind) {
    case K::StoreFailure: return "Platform failure: " + e.detail;
    case K::NoAccess: return "Couldn't access platform storage: " + e.detail;
    case K::NotFound: return "No matching credential found";
    case K::BadEncoding: return "Password data is not valid UTF-8";
    case K::BadSecretData: return "Secret data is malformed: " + e.detail;
    case K::BadStoreData: return "Store data is malformed: " + e.detail;
    case K::TooLong:
      return "Value of '" + e.name + "' is longer than the platform limit of " + std::to_string(e.limit) + " chars";
    case K::Invalid: return "Value of '" + e.name + "' is invalid: " + e.detail;
    case K::Ambiguous: {
      std::string s = "Entry is matched by " + std::to_string(e.entries.size()) + " credentials: ";
      for (std::size_t i = 0; i < e.entries.size(); ++i) s += (i ? ", " : "") + e.entries[i];
      return s;
    }
    case K::NoStore: return "No default store has been set, so cannot search or create entries";
    case K::Unsupported: return "Unsupported: " + e.detail;
  }
  // Reached only by a value outside the enum, as each kind returns above.
  return {};
}

KeychainError keychain_error_of(const GError* error) {
  using K = KeychainError::Kind;
  // A null error still yields a failure, so a caller whose call failed without a reason can pass
  // it on.
  if (!error) return keychain_error(K::StoreFailure, "unknown failure");
  // Copied, so the result stays valid once the caller frees the error, as take_failure does.
  const std::string text = error->message ? error->message : "";
  // Codes are numbered separately in each domain, so a code means nothing until its domain has
  // matched.
  if (error->domain == SECRET_ERROR) {
    switch (error->code) {
      case SECRET_ERROR_IS_LOCKED: return keychain_error(K::NoAccess, text);
      case SECRET_ERROR_NO_SUCH_OBJECT: return keychain_error(K::NotFound);
      case SECRET_ERROR_PROTOCOL:
      case SECRET_ERROR_INVALID_FILE_FORMAT: return keychain_error(K::BadStoreData, text);
      default: return keychain_error(K::StoreFailure, text);
    }
  }
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      // Nobody offers the Secret Service on this bus.
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER: return keychain_error(K::NoStore);
      case G_DBUS_ERROR_ACCESS_DENIED:
      case G_DBUS_ERROR_AUTH_FAILED:
      // The keyring the entry goes to is not there: the prompt that would have made it (a
      // fresh login keyring) was dismissed.
      case G_DBUS_ERROR_UNKNOWN_OBJECT: return keychain_error(K::NoAccess, text);
      default: return keychain_error(K::StoreFailure, text);
    }
  }
  // A call ended through its cancellable, as cancel_calls_of does, counts as refused access and
  // not as a missing store.
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) return keychain_error(K::NoAccess, text);
  // No bus at all.
  if (error->domain == G_IO_ERROR && (error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_FAILED))
    return keychain_error(K::NoStore);
  return keychain_error(K::StoreFailure, text);
}

}  // namespace korvane::keychain
