/*
 * Checks the keychain messages as whole sentences in English, then through the installed
 * describer, and then in two other languages. Every test sets the locale first, because the texts
 * follow the one in effect at the call. The describer is shared state that outlasts the test
 * installing it, so the wording without it has to be checked before the install.
 */
#include "credential/keychain_error_text.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"

namespace korvane::credential {
namespace {

using keychain::KeychainError;
using keychain::KeychainOperation;
using K = KeychainError::Kind;

// Fills only what a kind needs: limit is read for TooLong, the number of entries for Ambiguous,
// while detail and name matter for the kinds that keep the wrapper's words.
KeychainError err(K kind, std::string detail = {}, std::string name = {}, std::uint32_t limit = 0,
                  std::vector<std::string> entries = {}) {
  KeychainError e;
  e.kind = kind;
  e.detail = std::move(detail);
  e.name = std::move(name);
  e.limit = limit;
  e.entries = std::move(entries);
  return e;
}

TEST(KeychainErrorText, ReasonsByKindAndOperation) {
  i18n::set_current_locale_value(i18n::locale_from_name("en"));
  struct Case {
    KeychainOperation operation;
    KeychainError error;
    std::string text;
  };
  // The first six take translated reasons, so the detail given with NoAccess does not reach the
  // message. The two Ambiguous cases cover both plural forms, with 1 entry and 2 entries. From
  // StoreFailure on, the reason is the wrapper's English text inside the translated sentence.
  const Case cases[] = {
      {KeychainOperation::Open, err(K::NoStore),
       "Couldn’t open the system keychain entry: the system keychain isn’t available"},
      {KeychainOperation::Read, err(K::NoAccess, "locked"),
       "Couldn’t read the system keychain entry: the system keychain is locked or denied access"},
      {KeychainOperation::Read, err(K::BadEncoding),
       "Couldn’t read the system keychain entry: what’s saved isn’t valid UTF-8 text"},
      {KeychainOperation::Write, err(K::TooLong, {}, "secret", 2560),
       "Couldn’t write the system keychain entry: it’s longer than the system keychain’s limit of 2560 characters"},
      {KeychainOperation::Delete, err(K::Ambiguous, {}, {}, 0, {"x"}),
       "Couldn’t delete the system keychain entry: the keychain has 1 entry with this name"},
      {KeychainOperation::Read, err(K::Ambiguous, {}, {}, 0, {"x", "y"}),
       "Couldn’t read the system keychain entry: the keychain has 2 entries with this name"},
      {KeychainOperation::Read, err(K::StoreFailure, "dbus went away"),
       "Couldn’t read the system keychain entry: Platform failure: dbus went away"},
      {KeychainOperation::Read, err(K::BadStoreData, "bad reply"),
       "Couldn’t read the system keychain entry: Store data is malformed: bad reply"},
      {KeychainOperation::Delete, err(K::NotFound),
       "Couldn’t delete the system keychain entry: No matching credential found"},
      {KeychainOperation::Write, err(K::Invalid, "bad", "entry"),
       "Couldn’t write the system keychain entry: Value of 'entry' is invalid: bad"},
      {KeychainOperation::Write, err(K::Unsupported, "labels"),
       "Couldn’t write the system keychain entry: Unsupported: labels"},
      {KeychainOperation::Read, err(K::BadSecretData, "short"),
       "Couldn’t read the system keychain entry: Secret data is malformed: short"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_keychain_error(c.operation, c.error), c.text);
}

TEST(KeychainErrorText, InstalledTextsWordTheStoresFailures) {
  i18n::set_current_locale_value(i18n::locale_from_name("en"));
  keychain::KeychainFailure failure;
  failure.error = err(K::NoStore);
  EXPECT_EQ(keychain::failure_text(failure), keychain::wrapper_text(failure.error));
  install_keychain_texts();
  // The test sets no operation on the failure, and its initial value reads as Open.
  EXPECT_EQ(keychain::failure_text(failure),
            "Couldn’t open the system keychain entry: the system keychain isn’t available");
}

TEST(KeychainErrorText, OtherLanguagesCountWithOtherAndKeepTheWrapperText) {
  for (const char* locale : {"ja", "zh-CN"}) {
    i18n::set_current_locale_value(i18n::locale_from_name(locale));
    const auto one = describe_keychain_error(KeychainOperation::Read, err(K::Ambiguous, {}, {}, 0, {"x"}));
    // These languages have no separate text for one, so the number itself must appear, which also
    // shows that the placeholder was filled.
    EXPECT_NE(one.find('1'), std::string::npos) << locale;
    const auto failure = describe_keychain_error(KeychainOperation::Read, err(K::StoreFailure, "boom"));
    // Only the sentence around the reason is translated; the wrapper's words stay in English.
    EXPECT_NE(failure.find("Platform failure: boom"), std::string::npos) << locale;
  }
  // Puts English back, as the locale would otherwise carry over into tests that run later in the
  // same process.
  i18n::set_current_locale_value(i18n::locale_from_name("en"));
}

}  // namespace
}  // namespace korvane::credential
