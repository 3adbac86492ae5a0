// The record's read begun at the start: the lock's first read takes its answer, and only
// that one, so that a Retry reads the keychain again.
#include "workspace/lock/early_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>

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

}  // namespace
}  // namespace korvane::workspace
