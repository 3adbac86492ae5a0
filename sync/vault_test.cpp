/*
 * Runs the creation, unlocking, loading, password change and key addition of a vault on a file in
 * a temporary folder, and compares the returned key rings with the file left behind. That file is
 * all that the simulated devices share: a ring is held by value, so an older ring stands for a
 * device that has not seen the latest change. Tests that need an unusual vault read the file,
 * alter it and write it back. Where a call must fail without writing, the bytes before and after
 * are compared.
 */
#include "sync/vault.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/read_rest.h"
#include "sync/hex.h"
#include "sync/testing/test_source.h"

namespace korvane::sync {
namespace {

constexpr KdfParams kFastKdf{64, 1, 1};

class VaultTest : public ::testing::Test {
 protected:
  // Reads the file directly and not through the store, so a comparison also shows a rewrite that
  // parses to the same values.
  std::string vault_bytes() {
    std::ifstream in(folder_.path() / kVaultPath, std::ios::binary);
    return base::read_rest(in);
  }
  VaultFile vault() { return read_vault_file(store_)->file; }
  // `Any` replaces the file whatever its etag is. ASSERT_TRUE returns from the function without a
  // value, so it fits here but not in created().
  void rewrite(const VaultFile& file) { ASSERT_TRUE(write_vault_file(store_, file, write_condition::Any{})); }
  SyncKeyRing created() {
    auto ring = create_vault(store_, "hunter2", kFastKdf, source_);
    EXPECT_TRUE(ring);
    return *ring;
  }

  testing::TempFolder folder_;
  // Must stay below folder_, from which it is made, because members are initialised in the order
  // of their declaration.
  FolderStore store_ = folder_.store();
  const SystemSource& source_ = system_source();
};

TEST_F(VaultTest, ACreatedVaultUnlocksWithItsPassword) {
  // With no vault file the check succeeds and holds no costs; after creation it gives the costs
  // from the file.
  EXPECT_EQ(*check_vault(store_), std::optional<KdfParams>{});
  const SyncKeyRing ring = created();
  const VaultFile file = vault();
  EXPECT_EQ(file.format, 1u);
  EXPECT_EQ(file.current, 1u);
  ASSERT_EQ(file.keys.size(), 1u);
  EXPECT_EQ(file.keys[0].generation, 1u);
  EXPECT_EQ(file.vault_id, hex_encode(ring.vault_id));
  EXPECT_EQ(*check_vault(store_), std::optional<KdfParams>{kFastKdf});

  const auto unlocked = unlock_vault(store_, "hunter2");
  ASSERT_TRUE(unlocked) << unlocked.error().reason;
  // The password and the file alone rebuild the very ring that creation returned.
  EXPECT_EQ(*unlocked, ring);

  const std::string before = vault_bytes();
  EXPECT_EQ(unlock_vault(store_, "hunter3").error().code, SyncErrorCase::wrong_password);
  EXPECT_EQ(create_vault(store_, "other", kFastKdf, source_).error().code, SyncErrorCase::vault_exists);
  EXPECT_EQ(vault_bytes(), before);
}

TEST_F(VaultTest, AHeldRingNoticesAResetOrANewPasswordElsewhere) {
  const SyncKeyRing ring = created();
  auto renamed = vault();
  // Thirty-two digits are a well-formed id of 16 bytes, so only the identity differs. The ring's
  // password key would still fit, yet the load must report a replaced vault.
  renamed.vault_id = std::string(32, '0');
  rewrite(renamed);
  EXPECT_EQ(load_vault_keys(store_, ring).error().code, SyncErrorCase::vault_replaced);

  // The file has to go first, or the second creation would answer vault_exists.
  folder_.store().remove(std::string(kVaultPath));
  const SyncKeyRing fresh = created();
  const auto other_device = change_vault_password(store_, fresh, "new one", kFastKdf, source_);
  ASSERT_TRUE(other_device) << other_device.error().reason;
  // `fresh` holds the key of the old password. The vault is still the same one, so the load asks
  // for a password instead of reporting a replacement.
  EXPECT_EQ(load_vault_keys(store_, fresh).error().code, SyncErrorCase::needs_password);
  const auto reloaded = load_vault_keys(store_, *other_device);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(*reloaded, *other_device);
}

TEST_F(VaultTest, AChangedPasswordRewrapsEveryKeyAndKeepsTheirExtraMembers) {
  const SyncKeyRing ring = created();
  auto with_two = add_data_key(store_, ring, source_);
  ASSERT_TRUE(with_two);
  auto file = vault();
  // Unknown members are put at three levels. Those of a key and of the file outlive a password
  // change; those of the derivation settings do not.
  file.keys[0].extra["note"] = "kept";
  file.kdf.extra["dropped"] = true;
  file.extra["top"] = 1;
  rewrite(file);
  // Both nonces are kept to show later that each key was sealed again, not just the current one.
  const auto old_nonces = std::make_pair(file.keys[0].nonce, file.keys[1].nonce);

  const auto changed = change_vault_password(store_, *with_two, "swordfish", kFastKdf, source_);
  ASSERT_TRUE(changed) << changed.error().reason;
  const VaultFile after = vault();
  EXPECT_EQ(after.current, 2u);
  EXPECT_EQ(after.keys[0].extra, Json({{"note", "kept"}}));
  EXPECT_TRUE(after.kdf.extra.empty());
  EXPECT_EQ(after.extra, Json({{"top", 1}}));
  EXPECT_NE(after.keys[0].nonce, old_nonces.first);
  EXPECT_NE(after.keys[1].nonce, old_nonces.second);
  EXPECT_EQ(unlock_vault(store_, "hunter2").error().code, SyncErrorCase::wrong_password);
  const auto unlocked = unlock_vault(store_, "swordfish");
  ASSERT_TRUE(unlocked);
  // Only the sealing changes. The data keys stay the same, so data encrypted under them can still
  // be read.
  EXPECT_EQ(unlocked->keys, with_two->keys);
}

TEST_F(VaultTest, ANewGenerationFollowsTheHighest) {
  const SyncKeyRing ring = created();
  auto file = vault();
  Key32 key;
  key.bytes.fill(9);
  // The file now holds generations 1, 2 and 5 while the current one is still 1. The expected 6
  // therefore comes from the highest generation, not from the current one (2) or the number of
  // keys (4).
  for (std::uint32_t generation : {2u, 5u}) {
    file.keys.push_back(*wrap_data_key(ring.password_key, ring.vault_id, generation, key, source_));
  }
  rewrite(file);
  const auto added = add_data_key(store_, ring, source_);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->current, 6u);
  // The ring passed in held one key; the result also takes in the two found in the file.
  EXPECT_EQ(added->keys.size(), 4u);
  EXPECT_EQ(vault().current, 6u);
  EXPECT_EQ(vault().keys.back().generation, 6u);
}

// Another device adds a generation between this device's read and its write.
class RacingStore final : public SyncStore {
 public:
  RacingStore(SyncStore& inner, std::function<void()> before_write) : inner_(inner), before_(std::move(before_write)) {}
  std::expected<std::vector<ObjectInfo>, SyncFormatError> list(std::string folder) override {
    return inner_.list(folder);
  }
  std::expected<ReadResult, SyncFormatError> read(std::string path, std::uint64_t limit) override {
    return inner_.read(path, limit);
  }
  std::expected<std::string, SyncFormatError> write(std::string path, std::string bytes,
                                                    WriteCondition condition) override {
    // The hook is taken out before it runs, so it fires on the first write alone and a second
    // attempt goes through undisturbed.
    if (auto once = std::exchange(before_, nullptr)) once();
    return inner_.write(path, bytes, condition);
  }
  std::expected<void, SyncFormatError> remove(std::string path) override { return inner_.remove(path); }

 private:
  SyncStore& inner_;
  std::function<void()> before_;
};

TEST_F(VaultTest, TwoDevicesAddingAKeyMakeOneGeneration) {
  const SyncKeyRing ring = created();
  std::optional<SyncKeyRing> theirs;
  // The hook writes through store_ directly, so the rival key is in the file before the first
  // write of `racing` reaches it.
  RacingStore racing(store_, [&] { theirs = *add_data_key(store_, ring, source_); });
  const auto ours = add_data_key(racing, ring, source_);
  ASSERT_TRUE(ours) << ours.error().reason;
  ASSERT_TRUE(theirs);
  EXPECT_EQ(ours->current, 2u);
  // The losing device ends with the winner's ring: both hold the same key for generation 2, and
  // the file has two keys, not three.
  EXPECT_EQ(*ours, *theirs);
  EXPECT_EQ(vault().keys.size(), 2u);
}

TEST_F(VaultTest, AFailingRandomSourceWritesNothing) {
  EXPECT_EQ(create_vault(store_, "pw", kFastKdf, testing::FailingSource()).error().code, SyncErrorCase::random);
  // No file may be left behind, or the creation that follows would find a vault already there.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / kVaultPath));
  const SyncKeyRing ring = created();
  const std::string before = vault_bytes();
  EXPECT_EQ(add_data_key(store_, ring, testing::FailingSource()).error().code, SyncErrorCase::random);
  EXPECT_EQ(vault_bytes(), before);
}

TEST_F(VaultTest, AKeyThatDoesNotOpenIsABadVault) {
  const SyncKeyRing ring = created();
  auto file = vault();
  // The sealed key of generation 1 is entered again as generation 2. The first copy opens, so the
  // password is right, and the failure of the second makes a bad vault instead of a wrong
  // password.
  file.keys.push_back(file.keys[0]);
  file.keys[1].generation = 2;  // sealed for generation 1
  rewrite(file);
  EXPECT_EQ(unlock_vault(store_, "hunter2").error(), SyncFormatError::bad_vault("a key does not open"));
  // The misnumbered key is still in the file, but check_vault takes no password and reports the
  // algorithm.
  file.kdf.algorithm = "scrypt";
  rewrite(file);
  EXPECT_EQ(check_vault(store_).error(), SyncFormatError::bad_vault("unknown key derivation"));
}

}  // namespace
}  // namespace korvane::sync
