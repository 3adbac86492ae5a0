// libsecret's and D-Bus's failures read into kinds.

#include "keychain/keychain_error.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace korvane::keychain {
namespace {

// Only the kind is compared here. The timed-out case guards the last fallback of
// keychain_error_of: a slow service must stay a StoreFailure and not pass for an absent one.
TEST(KeychainErrors, KindsOfTheServicesErrors) {
  using K = KeychainError::Kind;
  struct Case {
    GQuark domain;
    int code;
    K kind;
  };
  const Case cases[] = {
      {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, K::NoStore}, {G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, K::NoAccess},
      {G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, K::NoAccess}, {SECRET_ERROR, SECRET_ERROR_IS_LOCKED, K::NoAccess},
      {SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT, K::NotFound}, {SECRET_ERROR, SECRET_ERROR_PROTOCOL, K::BadStoreData},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, K::StoreFailure},
  };
  for (const auto& c : cases) {
    // The test owns this error: keychain_error_of only reads it, so it has to be freed after the
    // check.
    GError* e = g_error_new_literal(c.domain, c.code, "text");
    EXPECT_EQ(keychain_error_of(e).kind, c.kind) << c.code;
    g_error_free(e);
  }
}

TEST(KeychainErrors, WrapperTexts) {
  using K = KeychainError::Kind;
  EXPECT_EQ(wrapper_text({K::StoreFailure, "boom"}), "Platform failure: boom");
  // The braces fill kind, detail, name, limit and entries in that order, so the empty pair skips
  // the detail, which the TooLong text does not use.
  EXPECT_EQ(wrapper_text({K::TooLong, {}, "secret", 2560}),
            "Value of 'secret' is longer than the platform limit of 2560 chars");
  EXPECT_EQ(wrapper_text({K::Ambiguous, {}, {}, 0, {"a", "b"}}), "Entry is matched by 2 credentials: a, b");
  GError* locked = g_error_new_literal(SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "locked");
  EXPECT_EQ(keychain_error_of(locked).kind, K::NoAccess);
  g_error_free(locked);
}

}  // namespace
}  // namespace korvane::keychain
