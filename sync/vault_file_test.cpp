/*
 * Checks the vault file's text form, its tolerance for unknown members, the exact reason given for
 * each kind of damage, and the path through a real folder store. Most inputs are a single valid
 * vault text with one piece replaced, so each case differs from a good file in one place. The
 * store test writes into a temporary folder that goes away with its object.
 */
#include "sync/vault_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sync/testing/test_source.h"

namespace korvane::sync {
namespace {

// Serves both as input and as the exact expected output, so its spacing and member order matter.
// `wrapped` is a single byte, far too short for a sealed key, which is enough because parsing
// checks only the shape.
constexpr std::string_view kVault = R"({
  "format": 1,
  "vault_id": "000102030405060708090a0b0c0d0e0f",
  "kdf": {
    "algorithm": "argon2id",
    "version": 19,
    "memory_kib": 65536,
    "passes": 3,
    "parallelism": 1,
    "salt": "101112131415161718191a1b1c1d1e1f"
  },
  "current": 1,
  "keys": [
    {
      "generation": 1,
      "nonce": "202122232425262728292a2b2c2d2e2f3031323334353637",
      "wrapped": "ab"
    }
  ]
})";

// Replaces the first occurrence only. `from` must occur in `kVault`, spacing included; the check
// prints it when it does not.
std::string with(std::string_view from, std::string_view to) {
  std::string text(kVault);
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(VaultFileTest, WritesTheFixedIndentedFormAndReadsItBack) {
  const auto file = parse_vault_file(kVault);
  ASSERT_TRUE(file) << file.error().reason;
  EXPECT_EQ(file->kdf.memory_kib, 65536u);
  EXPECT_EQ(file->keys.at(0).nonce, "202122232425262728292a2b2c2d2e2f3031323334353637");
  EXPECT_EQ(vault_file_text(*file), kVault);
}

// Every object has its members out of order and an unknown one among them. "zz" stands before "aa"
// so that keeping the input order can be told from sorting by name.
TEST(VaultFileTest, UnknownMembersSurviveAfterTheKnownOnesInTheirOrder) {
  const std::string reordered =
      R"({"zz":1,"keys":[{"x":[1],"wrapped":"ab","generation":1,"nonce":"n"}],"current":1,"format":0,)"
      R"("kdf":{"salt":"s","later":{"a":1},"parallelism":1,"passes":3,"memory_kib":8,"version":19,)"
      R"("algorithm":"argon2id"},"vault_id":"v","aa":"two","current":2})";
  const auto file = parse_vault_file(reordered);
  ASSERT_TRUE(file) << file.error().reason;
  // A format below the current one is accepted and kept, not raised to 1.
  EXPECT_EQ(file->format, 0u);
  EXPECT_EQ(file->current, 2u);  // a repeated member counts once, with its later value
  const std::string text = vault_file_text(*file);
  // Parsing and dumping again takes out the indentation but keeps the member order, so the
  // comparison is about order and content alone.
  EXPECT_EQ(Json::parse(text).dump(),
            R"({"format":0,"vault_id":"v","kdf":{"algorithm":"argon2id","version":19,"memory_kib":8,"passes":3,)"
            R"("parallelism":1,"salt":"s","later":{"a":1}},"current":2,"keys":[{"generation":1,"nonce":"n",)"
            R"("wrapped":"ab","x":[1]}],"zz":1,"aa":"two"})");
  // Reading the rewritten text gives an equal struct, extras included, so a further round trip
  // loses nothing.
  EXPECT_EQ(*parse_vault_file(text), *file);
}

TEST(VaultFileTest, DamagedFilesGiveTheirReasons) {
  struct Case {
    std::string text;
    SyncFormatError expected;
  };
  auto bad = [](std::string reason) { return SyncFormatError::with_reason(SyncErrorCase::bad_vault, reason); };
  // Some replacements rename the rest of the original value to keep the JSON valid: with "keys"
  // set to [] the old list lives on as the unknown member "old", and only the emptiness is at
  // fault. The format 2 case has a "keys" of the wrong type, yet gives `vault_too_new` because the
  // format is judged first. 4294967296 is one more than 32 bits can hold.
  const std::vector<Case> cases = {
      {"[1]", bad("no format")},
      {"{}", bad("no format")},
      {with("\"format\": 1", "\"format\": \"1\""), bad("no format")},
      {with("\"format\": 1", "\"format\": 1.0"), bad("no format")},
      {with("\"format\": 1", "\"format\": -1"), bad("no format")},
      {R"({"format": 2, "keys": "not even"})", SyncFormatError::numbered(SyncErrorCase::vault_too_new, 2)},
      {R"({"format": 99999999999})", SyncFormatError::numbered(SyncErrorCase::vault_too_new, UINT32_MAX)},
      {with("\"keys\": [", "\"keys\": [] , \"old\": ["), bad("no keys")},
      {with("\"keys\"", "\"kees\""), bad("missing field `keys`")},
      {with("\"generation\": 1", "\"generation\": 4294967296"),
       bad("invalid value: integer `4294967296`, expected u32")},
      {with("\"generation\": 1", "\"generation\": -1"), bad("invalid value: integer `-1`, expected u32")},
      {with("\"kdf\": {", "\"kdf\": 5, \"no\": {"), bad("invalid type: integer `5`, expected struct KdfFile")},
      {with("\"keys\": [", "\"keys\": {\"a\":1}, \"no\": ["), bad("invalid type: map, expected a sequence")},
      {with("\"salt\": \"101112131415161718191a1b1c1d1e1f\"", "\"salt\": 7"),
       bad("invalid type: integer `7`, expected a string")},
  };
  for (const auto& c : cases) {
    const auto file = parse_vault_file(c.text);
    // Stops the test at the first text that parses, since the next line needs an error to look at.
    ASSERT_FALSE(file) << c.text;
    EXPECT_EQ(file.error(), c.expected) << c.text << "\n" << file.error().reason;
  }
  const auto broken = parse_vault_file("{\n  \"format\": 1,\n  oops\n}");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code, SyncErrorCase::bad_vault);
  // "oops" begins after two spaces on the third line, hence column 3. Only the position is looked
  // for, not the parser's whole message.
  EXPECT_NE(broken.error().reason.find("line 3, column 3"), std::string::npos) << broken.error().reason;
  // A number too large for a double is refused as damage, not thrown past the reader.
  const auto overflow = parse_vault_file("{\"format\": 1e400}");
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error().code, SyncErrorCase::bad_vault);
}

TEST(VaultFileTest, ReadsAndWritesThroughTheStore) {
  testing::TempFolder folder;
  auto store = folder.store();
  // In an empty folder the store's `not_found` must arrive as `vault_missing`.
  EXPECT_EQ(read_vault_file(store).error(), SyncFormatError::plain(SyncErrorCase::vault_missing));
  const auto file = *parse_vault_file(kVault);
  ASSERT_TRUE(write_vault_file(store, file, write_condition::Absent{}));
  const auto read = read_vault_file(store);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->file, file);
  // The same write that just succeeded is refused, because the file now exists.
  EXPECT_EQ(write_vault_file(store, file, write_condition::Absent{}).error().code, SyncErrorCase::changed);

  // The store's limit holds: a padded file of exactly 1 MiB reads, one byte more does not.
  std::string padded(kVault);
  // Spaces after the closing brace are still valid JSON, so the padding changes the size and
  // nothing else.
  padded.append(kVaultReadLimit - padded.size(), ' ');
  // Written past the store, so no precondition applies. The temporary stream closes at the end of
  // the statement, which puts the bytes in the file before the read.
  std::ofstream(folder.path() / kVaultPath, std::ios::binary | std::ios::trunc) << padded;
  EXPECT_TRUE(read_vault_file(store));
  std::ofstream(folder.path() / kVaultPath, std::ios::binary | std::ios::app) << ' ';
  EXPECT_EQ(read_vault_file(store).error().code, SyncErrorCase::too_large);
}

}  // namespace
}  // namespace korvane::sync
