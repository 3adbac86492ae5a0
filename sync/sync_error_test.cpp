#include "sync/sync_error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvane::sync {
namespace {

std::string english_catalog() {
  const char* root = std::getenv("KORVANE_SOURCE_DIR");
  if (root == nullptr) return {};
  std::ifstream in(std::string(root) + "/src/i18n/locales/en.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the user reads goes through these keys; a key the catalog lacks shows raw.
TEST(SyncErrorTest, EveryCaseNamesAKeyTheCatalogHolds) {
  const std::string catalog = english_catalog();
  ASSERT_FALSE(catalog.empty());
  std::vector<SyncFormatError> errors;
  for (int code = 0; code <= static_cast<int>(SyncErrorCase::compression); ++code) {
    errors.push_back(SyncFormatError::plain(static_cast<SyncErrorCase>(code)));
  }
  for (auto problem : {CertificateProblem::untrusted, CertificateProblem::name, CertificateProblem::expired}) {
    errors.push_back(SyncFormatError::bad_certificate(problem));
  }
  errors.push_back(SyncFormatError::mass_delete(1, 3));
  for (const auto& error : errors) {
    const std::string key = sync_error_key(error);
    EXPECT_NE(catalog.find("\"" + key + "\""), std::string::npos) << key;
  }
}

TEST(SyncErrorTest, KeysFollowTheCaseNames) {
  EXPECT_EQ(sync_error_key(SyncFormatError::io("x")), "sync.error.store.io");  // not a translation key
  EXPECT_EQ(sync_error_key(SyncFormatError::bad_certificate(CertificateProblem::other, "bad")),
            "sync.error.store.certificate_other");                                              // not a translation key
  EXPECT_EQ(sync_error_key(SyncFormatError::mass_delete(1, 9)), "sync.error.mass_delete.one");  // not a translation key
  EXPECT_EQ(sync_error_key(SyncFormatError::mass_delete(5, 9)),
            "sync.error.mass_delete.other");  // not a translation key
}

}  // namespace
}  // namespace korvane::sync
