/*
 * Checks the claim rules: a second claim on a key fails, a moved claim keeps the key, dropping it
 * frees the key, and racing threads get one winner.
 */
#include "ssh/sftp/transfer_target.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace korvane::ssh::sftp {
namespace {

TEST(TransferTarget, OneClaimPerTargetUntilItIsDropped) {
  const auto key = download_target_key("/home/u/file.bin");
  EXPECT_EQ(key, std::string("local\0/home/u/file.bin", 22));
  {
    auto first = claim_transfer_target(key);
    ASSERT_TRUE(first);
    EXPECT_FALSE(claim_transfer_target(key));
    auto other = claim_transfer_target(upload_target_key("conn", "/home/u/file.bin"));
    EXPECT_TRUE(other);
    auto moved = std::move(*first);
    // Destroys the moved-from claim, whose key_ is empty, so nothing is released here.
    first.reset();
    EXPECT_FALSE(claim_transfer_target(key)) << "a moved claim still holds the target";
  }
  EXPECT_TRUE(claim_transfer_target(key));
  release_transfer_slot("never claimed");
}

TEST(TransferTarget, RacingClaimsGetOneWinner) {
  std::atomic<int> winners{0};
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  // The claims are kept until after the joins, so a late thread cannot win a key that an early
  // winner has dropped.
  std::vector<std::optional<TransferClaim>> claims(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      claims[i] = claim_transfer_target("race");
      if (claims[i]) ++winners;
    });
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners, 1);
}

}  // namespace
}  // namespace korvane::ssh::sftp
