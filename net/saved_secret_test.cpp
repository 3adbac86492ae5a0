#include "net/saved_secret.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "keychain/credential_store.h"
#include "net/prompt.h"
#include "net/timed_step.h"

namespace korvane::net {
namespace {

using base::SecretString;

TEST(SavedSecret, ALoadTreatsEmptyAndFailingStoresAsNothing) {
  class Failing : public keychain::SecretSource {
   public:
    std::expected<std::optional<SecretString>, std::string> get(const keychain::SecretId&) override {
      return std::unexpected(std::string("locked"));
    }
    void remember(const keychain::SecretId&, const SecretString&) override {}
  };
  auto store = std::make_shared<keychain::MemoryCredentialStore>();
  ASSERT_TRUE(store->store(keychain::SecretId::password("u", "h", 22), SecretString("pw")));
  ASSERT_TRUE(store->store(keychain::SecretId::password("u", "empty", 22), SecretString("")));
  asio::io_context io;
  auto [tx, rx] = base::make_cancel_signal();
  auto prompter = new_client_handler({}, rx);
  ConnectionTask task(io.get_executor(), prompter);
  std::shared_ptr<keychain::SecretSource> failing = std::make_shared<Failing>();
  const std::vector<std::pair<std::shared_ptr<keychain::SecretSource>, keychain::SecretId>> lookups = {
      {store, keychain::SecretId::password("u", "h", 22)},
      {store, keychain::SecretId::password("u", "empty", 22)},
      {store, keychain::SecretId::password("u", "missing", 22)},
      {failing, keychain::SecretId::password("u", "h", 22)}};
  std::vector<std::optional<std::string>> got;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (std::size_t i = 0; i < lookups.size(); ++i) {
          auto s = co_await load_saved_secret(task, lookups[i].first, lookups[i].second);
          got.push_back(s ? std::optional<std::string>(std::string(s->view())) : std::nullopt);
        }
      },
      asio::detached);
  io.run();
  EXPECT_EQ(got, (std::vector<std::optional<std::string>>{"pw", std::nullopt, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace korvane::net
