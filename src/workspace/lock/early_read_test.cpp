// The record's read begun at the start: the lock's first read takes its answer, and only
// that one, so that a Retry reads the keychain again.
#include "workspace/lock/early_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "i18n/i18n.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane::workspace {
namespace {

TEST(EarlyRead, OnlyTheFirstReadTakesTheAnswerOfTheStart) {
  EXPECT_FALSE(take_early_read().has_value()) << "nothing was begun";
  std::atomic<int> reads = 0;
  auto read = [&]() -> AppLockRead {
    ++reads;
    return std::optional<base::SecretString>(base::SecretString("record"));
  };
  begin_early_read(read);
  begin_early_read(read);  // one read at a time

  auto first = take_early_read();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->has_value());
  ASSERT_TRUE(first->value().has_value());
  EXPECT_EQ(first->value()->view(), "record");
  EXPECT_FALSE(take_early_read().has_value()) << "a later read reads the keychain itself";
  EXPECT_EQ(reads.load(), 1);

  // Not waited for: none while the read still runs, its answer once it is there.
  std::promise<void> gate;
  begin_early_read([held = gate.get_future().share()]() -> AppLockRead {
    held.wait();
    return std::unexpected(AppLockReadFailure{"no keychain", true});
  });
  EXPECT_FALSE(take_finished_early_read().has_value());
  gate.set_value();
  std::optional<AppLockRead> failed;
  ASSERT_TRUE(testsupport::wait_until([&] { return (failed = take_finished_early_read()).has_value(); }));
  ASSERT_TRUE(failed.has_value());
  ASSERT_FALSE(failed->has_value());
  EXPECT_TRUE(failed->error().no_keychain);
}

// A read that failed before the program's language was set: its text is in the catalog's
// first language. Where the failure is shown (the marker says the lock was turned on) the
// lock reads the record again and tells it in the user's; with no keychain and no marker
// the lock is simply off, and the early answer stands.
TEST(EarlyRead, AFailureReadBeforeTheLanguageWasSetIsReadAgainWhereItIsShown) {
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marker" : "no marker");
    testsupport::TempDir dir("korvane-early-read");
    if (marked) std::ofstream(dir.path() / "app-lock-on") << "on\n";
    testsupport::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus").string());
    i18n::set_locale("zh-CN");
    const std::string early_text = "无法打开系统钥匙串条目";
    begin_early_read([&]() -> AppLockRead { return std::unexpected(AppLockReadFailure{early_text, true}); });
    i18n::set_locale("en");
    // The read waits for the early answer.
    AppLockKeychain keychain = system_app_lock_keychain(dir.path());
    const AppLockRead read = keychain.read();
    ASSERT_FALSE(read.has_value()) << "no keychain answers on a bus that is not there";
    EXPECT_TRUE(read.error().no_keychain);
    if (marked)
      EXPECT_TRUE(read.error().text.starts_with("Couldn’t")) << read.error().text;
    else
      EXPECT_EQ(read.error().text, early_text) << "read once only";
  }
}

}  // namespace
}  // namespace korvane::workspace
