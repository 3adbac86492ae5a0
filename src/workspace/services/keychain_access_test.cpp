// The keychain set up in the background: "not yet" while it starts, the store once ready,
// and the unavailable store when no keyring answers.
#include "workspace/services/keychain_access.h"

#include "keychain/keychain_error.h"

#include <gtest/gtest.h>

#include <future>

namespace korvane::workspace {
namespace {

using namespace std::chrono_literals;
const keychain::SecretId kId = keychain::SecretId::password("me", "srv", 22);

TEST(KeychainAccess, AnswersNotYetUntilTheSetUpEndsThenUsesTheStore) {
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::promise<bool> settled;
  auto memory = std::make_shared<keychain::MemoryCredentialStore>();
  auto access = KeychainAccess::start(
      [gate, memory]() -> std::shared_ptr<keychain::CredentialStore> {
        gate.wait();
        return memory;
      },
      [&](bool found) { settled.set_value(found); }, 20ms);
  EXPECT_FALSE(access->available());
  EXPECT_EQ(access->get(kId).error(), kKeychainNotYet);
  EXPECT_EQ(access->store(kId, base::SecretString("pw")).error(), kKeychainNotYet);

  release.set_value();
  EXPECT_TRUE(settled.get_future().get());
  EXPECT_TRUE(access->available());
  ASSERT_TRUE(access->store(kId, base::SecretString("pw")));
  auto read = access->get(kId);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((**read).view(), "pw");
  EXPECT_TRUE(access->forget(kId));
}

TEST(KeychainAccess, NoKeyringIsTheUnavailableStore) {
  std::promise<bool> settled;
  auto access = KeychainAccess::start([] { return std::shared_ptr<keychain::CredentialStore>(); },
                                      [&](bool found) { settled.set_value(found); });
  EXPECT_FALSE(settled.get_future().get());
  EXPECT_FALSE(access->available());
  auto read = access->get(kId);
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read) << "nothing is found";
  EXPECT_EQ(access->store(kId, base::SecretString("pw")).error(),
            keychain::wrapper_text({keychain::KeychainError::Kind::NoStore}));
  EXPECT_TRUE(access->forget(kId));
}

}  // namespace
}  // namespace korvane::workspace
