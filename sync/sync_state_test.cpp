/*
 * Checks the stored text of the sync state and the secret records sealed for it. A filled state is
 * encoded, compared with a literal text and decoded again, and most fault cases then break that
 * same text in one member and expect the matching reason. The other tests draw device ids from
 * sources with known bytes, and seal records under a one-key ring to see which come back and which
 * changes make opening fail.
 */
#include "sync/sync_state.h"

#include <gtest/gtest.h>

#include "sync/testing/test_source.h"
#include "sync/testing/canonical_record.h"
#include "sync/testing/secret_records.h"

namespace korvane::sync {
namespace {

constexpr std::string_view kDevice = "abcdefghijklmnop";

// The kind is dereferenced unchecked, so callers must pass text that `parse_record_kind` accepts.
// Version and data are fixed, so a record can be rebuilt just to get its key.
SyncRecord record(std::string_view kind, std::string id) {
  SyncRecord r;
  r.kind = *parse_record_kind(kind);
  r.id = std::move(id);
  r.version = {3, 1, DeviceId{std::string(kDevice)}};
  r.data = Json{{"name", "x"}};
  return r;
}

SyncKeyRing test_ring() {
  SyncKeyRing ring;
  ring.vault_id.fill(9);
  ring.keys[1].bytes.fill(1);
  ring.current = 1;
  return ring;
}

// Fills each optional and container, so the frozen text shows them all non-empty. The sealed bytes
// are no real ciphertext, which is enough here: decoding gets no key ring and can't open them.
SyncState full_state() {
  SyncState state;
  state.device = DeviceId{std::string(kDevice)};
  state.clock = {1700000000000, 4};
  const SyncRecord host = record("host", "h1");
  state.records.emplace(key_of(host), host);
  state.secrets = SealedSecrets{1, {}, std::string("\x01\x02", 2)};
  state.app_had = {make_record_key(*parse_record_kind("widget"), "w"), key_of(host)};
  state.edited_seen = {{key_of(host), 99}};
  state.files[DeviceId{"zzzzzzzzzzzzzzzz"}] = FileSeen{"e:\"1\"", "laptop", "linux", "Korvane 1", 5};
  state.own = OwnFile{"123-4", std::string(64, 'a'), 1};
  state.read_only = 3;
  state.joined = true;
  return state;
}

// The hosts database keeps this text: its form is frozen.
TEST(SyncStateTest, TheStoredTextIsFrozenAndReadsBack) {
  const SyncState state = full_state();
  const std::string text = encode_sync_state(state);
  // Compared byte for byte, so member order and spacing count too. The zero nonce of 24 bytes
  // becomes 48 hex digits, and the sealed bytes 01 02 become "0102".
  EXPECT_EQ(text,
            R"({"state_format":1,"device":"abcdefghijklmnop","clock":[1700000000000,4],"joined":true,"read_only":3,)"
            R"("records":[{"kind":"host","id":"h1","v":[3,1,"abcdefghijklmnop"],"data":{"name":"x"}}],)"
            R"("secrets":{"generation":1,"nonce":"000000000000000000000000000000000000000000000000","sealed":"0102"},)"
            R"("app_had":[["host","h1"],["widget","w"]],"edited_seen":[["host","h1",99]],)"
            R"("files":{"zzzzzzzzzzzzzzzz":{"etag":"e:\"1\"","name":"laptop","platform":"linux","app":"Korvane 1",)"
            R"("clock_ms":5}},"own":{"etag":"123-4","digest":")" +
                std::string(64, 'a') + R"(","generation":1}})");
  const auto back = decode_sync_state(text);
  ASSERT_TRUE(back) << back.error().reason;
  EXPECT_EQ(*back, state);
  EXPECT_EQ(encode_sync_state(*back), text);

  // Absent optionals are written as null, not left out, because the reader refuses a text that
  // lacks `secrets`, `own` or `read_only`.
  SyncState fresh;
  fresh.device = state.device;
  const std::string empty = encode_sync_state(fresh);
  EXPECT_EQ(empty, R"({"state_format":1,"device":"abcdefghijklmnop","clock":[0,0],"joined":false,"read_only":null,)"
                   R"("records":[],"secrets":null,"app_had":[],"edited_seen":[],"files":{},"own":null})");
  EXPECT_EQ(decode_sync_state(empty), fresh);
}

TEST(SyncStateTest, EachFaultNamesItsMember) {
  const Json good = Json::parse(encode_sync_state(full_state()));
  auto with = [&](std::string_view member, Json value) {
    Json changed = good;
    changed[std::string(member)] = std::move(value);
    return changed.dump();
  };
  auto without = [&](std::string_view member) {
    Json changed = good;
    changed.erase(std::string(member));
    return changed.dump();
  };
  struct Case {
    std::string text;
    std::string reason;
  };
  Json secrets = good["secrets"];
  // A text holding just format 2 still gives the format reason, so the format is judged before
  // missing members. 1.0 is refused though it equals 1. The clock's counter has 32 bits, and
  // 4294967296 is 2^32, one too many. Forty-six zeros make 23 nonce bytes, one short; 47 zeros and
  // "A" have the right length but an uppercase digit. A missing nonce gives "nonce", a malformed
  // one "secrets".
  const std::vector<Case> cases = {
      {"{", "not JSON"},
      {R"({"state_format":2})", "unknown state format"},
      {with("state_format", 1.0), "unknown state format"},
      {with("device", "abcdefghijklmnoP"), "device"},
      {with("clock", Json::parse("[1,4294967296]")), "clock"},
      {with("clock", Json::parse("[1]")), "clock"},
      {with("records", Json::object()), "records"},
      {with("records", Json::parse(R"([{"kind":"host"}])")), "a record has no valid id"},
      {without("secrets"), "secrets"},
      {with("secrets", Json{{"generation", 1}, {"nonce", std::string(46, '0')}, {"sealed", ""}}), "secrets"},
      {with("secrets", Json{{"generation", 1}, {"nonce", std::string(47, '0') + "A"}, {"sealed", ""}}), "secrets"},
      {with("secrets", Json{{"generation", 1}, {"sealed", ""}}), "nonce"},
      {with("secrets", Json{{"generation", 1}, {"nonce", std::string(48, '0')}}), "sealed"},
      {with("app_had", Json::parse(R"([["host"]])")), "a record key"},
      {with("edited_seen", Json::parse(R"([["host","h",-1]])")), "a time"},
      {with("files", Json{{"short", good["files"]["zzzzzzzzzzzzzzzz"]}}), "a device"},
      {with("files", Json{{"zzzzzzzzzzzzzzzz", {{"etag", "e"}}}}), "name"},
      {without("own"), "own"},
      {with("own", Json{{"etag", "e"}, {"digest", "d"}}), "generation"},
      {without("read_only"), "read_only"},
      {with("read_only", "3"), "read_only"},
      {with("joined", 1), "joined"},
  };
  for (const auto& c : cases) {
    const auto state = decode_sync_state(c.text);
    ASSERT_FALSE(state) << c.text;
    EXPECT_EQ(state.error(), SyncFormatError::with_reason(SyncErrorCase::state_unreadable, c.reason)) << c.text;
  }
}

// A secret kind among the open records is dropped without a fault: two records go in, one is left.
// A key is read by its first two entries. A null `read_only` means no value, while a missing one
// is a fault.
TEST(SyncStateTest, OpenRecordsNeverHoldSecretsAndExtraKeyMembersAreIgnored) {
  Json text = Json::parse(encode_sync_state(full_state()));
  text["records"].push_back(testing::canonical_record_json(record("secret.password", "p")));
  text["app_had"] = Json::parse(R"([["host","h1","extra"]])");
  text["read_only"] = nullptr;
  const auto state = decode_sync_state(text.dump());
  ASSERT_TRUE(state) << state.error().reason;
  EXPECT_EQ(state->records.size(), 1u);
  EXPECT_EQ(state->app_had, (std::set<RecordKey>{key_of(record("host", "h1"))}));
  EXPECT_FALSE(state->read_only);
}

TEST(SyncStateTest, DeviceIdsDrawWithoutBias) {
  // 252 to 255 would favour the first letters; they are passed over.
  const auto skipping = new_device_id(testing::CountingSource(0, 250));
  ASSERT_TRUE(skipping);
  // The 36 characters fit seven times into the bytes 0 to 251, and the remainder picks one: 250
  // leaves 34, which is "8", and 251 leaves 35, which is "9".
  EXPECT_EQ(skipping->text, "89abcdefghijklmn");  // 250, 251, then 0 on after 252 to 255
  EXPECT_TRUE(parse_short_id(new_device_id(system_source())->text));
  EXPECT_EQ(new_device_id(testing::FailingSource()).error().code, SyncErrorCase::random);
}

TEST(SyncStateTest, SecretsOpenOnlyWithTheirKeyAndLabel) {
  const SyncKeyRing ring = test_ring();
  const auto aad = secret_aad(ring, 1);
  EXPECT_EQ(std::string(aad.begin(), aad.begin() + 18), "korvane-sync state");
  RecordMap records;
  // Sealing picks the secret kinds out of the map. "secret.future" counts as one beside
  // "secret.password" and the host record stays out, so two of the three come back.
  for (const auto& r : {record("secret.password", "p"), record("host", "h"), record("secret.future", "f")}) {
    records.emplace(key_of(r), r);
  }
  testing::CountingSource source;
  const auto sealed = seal_secret_value(records, ring, source);
  ASSERT_TRUE(sealed && *sealed);
  const auto opened = open_secret_value(**sealed, ring);
  ASSERT_TRUE(opened);
  EXPECT_EQ(testing::records(*opened).size(), 2u);
  EXPECT_FALSE(testing::records(*opened).contains(key_of(record("host", "h"))));

  SealedSecrets tampered = **sealed;
  tampered.sealed[0] ^= 1;
  EXPECT_FALSE(open_secret_value(tampered, ring));
  SealedSecrets later = **sealed;
  // The ring holds a key for generation 1 only.
  later.generation = 2;
  EXPECT_FALSE(open_secret_value(later, ring));
  SyncKeyRing other = ring;
  // The key is unchanged here, but the vault id is part of the associated data, so one changed bit
  // in it makes the tag fail.
  other.vault_id[0] ^= 1;
  EXPECT_FALSE(open_secret_value(**sealed, other));

  // A plaintext holding a record of an open kind is refused whole.
  SecretText plain;
  CompactJsonWriter(plain).value(Json::array({testing::canonical_record_json(record("host", "h"))}));
  SealedSecrets open_kind{1, {}, {}};
  base::SecretBytes bytes;
  // Sealed with the right key, nonce and associated data, so the tag verifies and the refusal can
  // come only from the host record inside.
  ASSERT_TRUE(aead_seal(*ring.key(1), open_kind.nonce, aad, byte_span({plain.data(), plain.size()}), bytes));
  open_kind.sealed.assign(bytes.begin(), bytes.end());
  EXPECT_FALSE(open_secret_value(open_kind, ring));
  // The star unwraps the expected and leaves an empty optional: having nothing to seal is a
  // success without a value.
  EXPECT_FALSE(*seal_secret_value({}, ring, source));
}

// The secrets come back as they went, whatever their text: empty data, short and long
// values, every character the writer escapes, non-ASCII, nested data and unknown members.
TEST(SyncStateTest, SecretRecordsComeBackAsTheyWereSealed) {
  const SyncKeyRing ring = test_ring();
  testing::CountingSource source;
  RecordMap records;
  auto add = [&](std::string id, Json data, Json extra = Json::object()) {
    SyncRecord r = record("secret.password", std::move(id));
    r.data = std::move(data);
    r.extra = std::move(extra);
    records.insert_or_assign(key_of(r), r);
  };
  add("empty", Json::object());
  add("short", Json{{"value", "pw"}});
  add("fifteen", Json{{"value", "fifteen chars!!"}});
  add("long", Json{{"value", std::string(5000, 'k')}});
  add("escaped", Json{{"value", "q\"b\\s/\b\f\n\r\t\x01\x7f end"}});
  add("unicode", Json{{"value", "p\xc3\xa4ss \xe4\xb8\xad \xf0\x9f\x98\x80"}});
  add("nested", Json::parse(R"({"user":"u","host":"h","port":22,"value":"v","more":[1,{"x":null}]})"),
      Json{{"later", "kept"}});
  SyncRecord tombstone = record("secret.totp", "gone");
  // A record without data is not the same as "empty", whose data is an empty object, and the two
  // must stay apart on the way back.
  tombstone.data.reset();
  records.insert_or_assign(key_of(tombstone), tombstone);

  const auto sealed = seal_secret_value(records, ring, source);
  ASSERT_TRUE(sealed && *sealed);
  const auto opened = open_secret_value(**sealed, ring);
  ASSERT_TRUE(opened);
  EXPECT_EQ(testing::records(*opened), records);
}

}  // namespace
}  // namespace korvane::sync
