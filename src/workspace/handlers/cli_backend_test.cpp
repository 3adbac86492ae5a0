// The command-line backend's secret question, and when the server may serve.
#include "workspace/handlers/cli_backend.h"
#include "workspace/handlers/cli_transfer.h"

#include <gtest/gtest.h>

namespace korvane::workspace {
namespace {

// A store that fails every read, as a locked keyring does.
struct RefusingStore final : keychain::CredentialStore {
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId&) override {
    return std::unexpected(std::string("the system keychain is locked or denied access"));
  }
  std::expected<void, std::string> store(const keychain::SecretId&, const base::SecretString&) override { return {}; }
  std::expected<void, std::string> forget(const keychain::SecretId&) override { return {}; }
  bool available() const override { return true; }
};

TEST(CliBackend, SaysWhetherASecretIsSavedWithoutHandingItOut) {
  auto store = std::make_shared<keychain::MemoryCredentialStore>();
  ASSERT_TRUE(store->store(keychain::SecretId::password("ops", "db", 22), base::SecretString("hunter2")));
  WorkspaceCliBackend backend({}, nullptr, store);
  EXPECT_EQ(backend.has_saved_secret(keychain::SecretId::password("ops", "db", 22)), true);
  EXPECT_EQ(backend.has_saved_secret(keychain::SecretId::password("ops", "db", 2222)), false);
  WorkspaceCliBackend refusing({}, nullptr, std::make_shared<RefusingStore>());
  auto failed = refusing.has_saved_secret(keychain::SecretId::credential("7"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the system keychain is locked or denied access");
}

TEST(CliBackend, ServesOnlyWhenOnAndWhileLockedOnlyWhenAllowed) {
  struct Case {
    bool enabled, allow, locked, unknown, serves;
  };
  const Case cases[] = {{true, false, false, false, true},
                        {true, false, true, false, false},
                        {true, true, true, false, true},
                        {false, true, false, false, false},
                        {false, true, true, false, false},
                        // The lock's record loading, or failed to load: off even where allowed.
                        {true, true, true, true, false}};
  for (const auto& c : cases)
    EXPECT_EQ(cli_may_serve(c.enabled, c.allow, c.locked, c.unknown), c.serves)
        << c.enabled << c.allow << c.locked << c.unknown;
}

TEST(CliBackend, ASignalsExitCodeIsThatOfAShellOr255) {
  const std::pair<std::string_view, int> cases[] = {{"TERM", 143}, {"SIGKILL", 137}, {"SIGINT", 130}, {"PIPE", 141},
                                                    {"USR2", 255}, {"BUS", 255},     {"", 255},       {"term", 255}};
  for (const auto& [name, code] : cases) EXPECT_EQ(signal_exit_code(name), code) << name;
}

TEST(CliTransfer, RemotePathsAreTakenAsTheLoginsFolderSeesThem) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"~", "."},     {"~/a b", "./a b"}, {" /tmp/x \t", "/tmp/x"}, {"var/log", "./var/log"},
      {"..", "./.."}, {"../x", "./../x"}, {"~user", "./~user"},     {".", "."},
      {"./x", "./x"}, {"/", "/"},
  };
  for (const auto& [given, taken] : cases) {
    auto resolved = resolve_cli_remote_path(given);
    ASSERT_TRUE(resolved) << given;
    EXPECT_EQ(*resolved, taken) << given;
  }
  for (std::string_view refused : {std::string_view(" \u3000 "), std::string_view("a\0b", 3)}) {
    auto resolved = resolve_cli_remote_path(refused);
    ASSERT_FALSE(resolved) << refused;
    EXPECT_EQ(resolved.error().code, cli::CliErrorCode::BadRequest);
  }
}

}  // namespace
}  // namespace korvane::workspace
