#include "credential/keychain_error_text.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"

namespace korvane::credential {
namespace {

using keychain::KeychainError;
using keychain::KeychainOperation;
using K = KeychainError::Kind;

TEST(KeychainErrorText, ReasonsByKindAndOperation) {
  i18n::set_current_locale_value(i18n::locale_from_name("en"));
  EXPECT_EQ(describe_keychain_error(KeychainOperation::Open, {K::NoStore}),
            "Couldn’t open the system keychain entry: the system keychain isn’t available");
  EXPECT_EQ(describe_keychain_error(KeychainOperation::Read, {K::BadEncoding}),
            "Couldn’t read the system keychain entry: what’s saved isn’t valid UTF-8 text");
  EXPECT_EQ(describe_keychain_error(KeychainOperation::Write, {K::TooLong, {}, "secret", 2560}),
            "Couldn’t write the system keychain entry: it’s longer than the system keychain’s limit of 2560 characters");
  EXPECT_EQ(describe_keychain_error(KeychainOperation::Delete, {K::Ambiguous, {}, {}, 0, {"x"}}),
            "Couldn’t delete the system keychain entry: the keychain has 1 entry with this name");
  EXPECT_EQ(describe_keychain_error(KeychainOperation::Read, {K::StoreFailure, "dbus went away"}),
            "Couldn’t read the system keychain entry: Platform failure: dbus went away");
}

TEST(KeychainErrorText, OtherLanguagesCountWithOtherAndKeepTheWrapperText) {
  for (const char* locale : {"ja", "zh-CN"}) {
    i18n::set_current_locale_value(i18n::locale_from_name(locale));
    const auto one = describe_keychain_error(KeychainOperation::Read, {K::Ambiguous, {}, {}, 0, {"x"}});
    EXPECT_NE(one.find('1'), std::string::npos) << locale;
    const auto failure = describe_keychain_error(KeychainOperation::Read, {K::StoreFailure, "boom"});
    EXPECT_NE(failure.find("Platform failure: boom"), std::string::npos) << locale;
  }
  i18n::set_current_locale_value(i18n::locale_from_name("en"));
}

}  // namespace
}  // namespace korvane::credential
