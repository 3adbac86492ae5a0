// The Secret Service store on a session bus that offers no secrets service and starts
// none on demand: every operation fails as "no store".

#include <gtest/gtest.h>

#include "keychain/secret_service_store.h"
#include "testsupport/keyring.h"

namespace korvane::keychain {
namespace {

TEST(SecretServiceMissing, EveryOperationFailsWithNoStoreAtOpen) {
  testsupport::PrivateKeyring bus(testsupport::PrivateKeyring::Service::None);
  ASSERT_TRUE(bus.ready());
  SecretServiceStore store;
  EXPECT_FALSE(store.available());
  const auto id = SecretId::credential("x");
  auto read = store.read(id);
  ASSERT_FALSE(read);
  auto write = store.write(id, base::SecretString("s"));
  ASSERT_FALSE(write);
  auto erase = store.erase(id);
  ASSERT_FALSE(erase);
  for (const auto& failure : {read.error(), write.error(), erase.error()}) {
    EXPECT_EQ(failure.error.kind, KeychainError::Kind::NoStore) << failure.error.detail;
    EXPECT_EQ(failure.operation, KeychainOperation::Open);
  }
}

}  // namespace
}  // namespace korvane::keychain
