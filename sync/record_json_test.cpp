/*
 * Holds the compact writer to fixed texts, to the serializer's own dump and to a record tree built
 * by testing::canonical_record_json. The first tests freeze the record form and its digest; the
 * next ones run odd texts, numbers and member names through the writer with both kinds of buffer.
 * After that come the order in which merge_record prefers versions, what changes snapshot_digest,
 * and the wiping of secret records. record_from reads records from JSON, while versioned builds
 * them directly for the merge and snapshot tests.
 */
#include "sync/record_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sync/hex.h"
#include "sync/record_merge.h"
#include "sync/testing/canonical_record.h"

namespace korvane::sync {
namespace {

// The text must be a readable envelope, because the result is dereferenced even after a failed
// expectation. ASSERT_TRUE does not fit here, as it would return without a value.
SyncRecord record_from(std::string_view json) {
  auto record = read_record_envelope(Json::parse(json));
  EXPECT_TRUE(record) << json;
  return *record;
}

// Every device writes a record in these exact bytes, and hashes them.
TEST(RecordJsonTest, TheCanonicalFormIsFrozen) {
  struct Case {
    std::string_view read;
    std::string_view written;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"deleted":true,"v":[5,0,"abcdefghijklmnop"],"id":"h1","kind":"host"})",
            R"({"kind":"host","id":"h1","v":[5,0,"abcdefghijklmnop"],"deleted":true})"},
           {R"({"x":1,"min_reader":3,"data":{"b":1,"a":"t\tab/\u00e9\u001f\u007f"},"kind":"widget","id":"w",)"
            R"("v":[1,2,"abcdefghijklmnop"]})",
            "{\"kind\":\"widget\",\"id\":\"w\",\"v\":[1,2,\"abcdefghijklmnop\"],\"data\":{\"b\":1,\"a\":"
            "\"t\\tab/\xc3\xa9\\u001f\x7f\"},\"min_reader\":3,\"x\":1}"},
           {R"({"kind":"group","id":"g","v":[1,2,"abcdefghijklmnop"],"data":{"f":1.5,"n":-3}})",
            R"({"kind":"group","id":"g","v":[1,2,"abcdefghijklmnop"],"data":{"f":1.5,"n":-3}})"},
       }) {
    // This pins the tree form; TheStreamedFormIsTheTreeForm then ties the writer's record to it.
    EXPECT_EQ(compact_json(testing::canonical_record_json(record_from(c.read))), c.written);
  }
  // The digest is checked against the hash of the literal text, so it covers the whole record,
  // kind and id included.
  const SyncRecord tombstone = record_from(R"({"kind":"host","id":"h1","v":[5,0,"abcdefghijklmnop"],"deleted":true})");
  EXPECT_EQ(hex_encode(record_digest(tombstone)),
            base::sha256_hex(R"({"kind":"host","id":"h1","v":[5,0,"abcdefghijklmnop"],"deleted":true})"));
}

TEST(RecordJsonTest, TheOrderInsideDataChangesTheDigest) {
  // Both records have the same members and values in another order. Writing a record and reading
  // it back keeps that order, so its digest holds.
  const auto ab = record_from(R"({"kind":"host","id":"h","v":[1,0,"abcdefghijklmnop"],"data":{"a":1,"b":2}})");
  const auto ba = record_from(R"({"kind":"host","id":"h","v":[1,0,"abcdefghijklmnop"],"data":{"b":2,"a":1}})");
  EXPECT_NE(record_digest(ab), record_digest(ba));
  EXPECT_EQ(record_digest(ab), record_digest(record_from(compact_json(testing::canonical_record_json(ab)))));
}

// The streamed writer gives the bytes of the tree form for every shape of record, including
// texts the serializer escapes or mends.
TEST(RecordJsonTest, TheStreamedFormIsTheTreeForm) {
  auto make = [](std::string id, std::optional<Json> data, std::optional<std::uint32_t> min_reader, Json extra) {
    SyncRecord r;
    r.kind = *parse_record_kind("host");
    r.id = std::move(id);
    r.version = {1700000000000, 3, DeviceId{"abcdefghijklmnop"}};
    r.data = std::move(data);
    r.min_reader = min_reader;
    r.extra = std::move(extra);
    return r;
  };
  // Extra members named like the fixed ones. h5 has no min_reader of its own, so the 7 is written;
  // h6 has 4, so the 7 is skipped.
  const Json fixed_names = Json::parse(R"({"kind":"k","z":1,"id":"i","v":[9],"deleted":false,"data":{"a":1},)"
                                       R"("min_reader":7})");
  // Three faults in one text: 0xff cannot start a character, 0xc3 is followed by a space, and e2
  // 82 lacks its third byte.
  const std::string invalid = "bad \xff\xc3 and \xe2\x82 end";
  std::vector<SyncRecord> records = {
      make("h1", Json::parse(R"({"f":1.5,"n":-3,"t":true,"z":null,"a":[1,"x",{}],"o":{"p":{}}})"), std::nullopt,
           Json::object()),
      make("h2", Json::object(), std::nullopt, Json::object()),
      make("h3", std::nullopt, std::nullopt, Json::object()),
      // Beside "deleted" the extra "data" is written; beside "data" the extra "deleted" is.
      make("h4", std::nullopt, std::nullopt, fixed_names),
      make("h5", Json{{"x", 1}}, std::nullopt, fixed_names),
      make("h6", Json{{"x", 1}}, 4, fixed_names),
      make("h7", std::nullopt, 0xffffffffu, Json{{"later", Json::array({1, 2})}}),
      make("h8", Json{{"\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x94\x91"}}, std::nullopt,
           Json{{"\xe4\xb8\xad", "\xe6\x96\x87"}}),
      make("h9", Json{{"c\x01\x1f\x7f", "tab\tnl\nquote\"back\\slash/\x7f"}, {"nul", std::string("a\0b", 3)}},
           std::nullopt, Json{{"ctl\x02", "\x1b[0m"}}),
      make("h10", Json{{invalid, invalid}}, std::nullopt, Json{{invalid, Json::array({invalid})}}),
      // Texts a reader refuses still come out escaped as the tree writes them.
      make("we\"ird\\id\n", Json::object(), std::nullopt, Json::object()),
  };
  SyncRecord other_device = make("h11", Json::object(), std::nullopt, Json::object());
  // The clock is 2^63, which a signed 64-bit integer cannot hold, and the device text mixes an
  // invalid byte, a quote and a control character.
  other_device.version = {std::uint64_t{1} << 63, 0xffffffffu, DeviceId{"d\xff\"\x01"}};
  records.push_back(other_device);
  SyncRecord odd_kind = make("h12", Json::array({1}), std::nullopt, Json::object());
  odd_kind.kind = *parse_record_kind("secret.password");
  records.push_back(odd_kind);

  for (const SyncRecord& record : records) {
    const std::string expected = compact_json(testing::canonical_record_json(record));
    // The buffer starts with a bracket to show that the writer appends and leaves what is there.
    std::string text = "[";
    CompactJsonWriter(text).record(record);
    EXPECT_EQ(text, "[" + expected) << expected;
    SecretText wiped;
    CompactJsonWriter(wiped).record(record);
    EXPECT_EQ(std::string(wiped.begin(), wiped.end()), expected);
    EXPECT_EQ(record_digest(record), base::sha256(expected)) << expected;
  }
}

// The writer copies what needs no escaping and leaves the rest to the serializer: its bytes
// are the serializer's for every text, well-formed or not, and every kind of value.
TEST(RecordJsonTest, TheWriterWritesWhatTheSerializerWrites) {
  // One fault a text: the writer takes or leaves a text whole, so a fault beside another
  // would hide.
  const std::vector<std::string> texts = {
      "",
      "plain ascii ~ 0x7f:\x7f",
      "quote\" in",
      "back\\slash",
      "tab\t nl\n cr\r ff\f bs\b",
      std::string("nul\0", 4),
      "low \x01\x1f",
      "\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf",
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x94\x91",
      "overlong \xc0\x80",
      "overlong \xc1\xbf",
      "overlong \xe0\x9f\xbf",
      "overlong \xf0\x8f\xbf\xbf",
      "surrogate \xed\xa0\x80",
      "past the last \xf4\x90\x80\x80",
      "\xf5\x80\x80\x80",
      "\xff",
      "lone \x80",
      "a second byte that does not follow \xc3(",
      "a third that does not follow \xe2\x82(",
      "cut at the end \xf0\x9f\x94",
      "\xc3",
  };
  for (const std::string& text : texts) {
    // The same text stands as a member's name, a member's value and a list item. The name has no
    // node of its own, so it takes another path through the writer than the two values.
    // 18446744073709551615 and INT64_MIN are both 20 characters long, the full size of the digit
    // buffer.
    const Json value = Json{{text, text},
                            {"list", Json::array({text, -7, 18446744073709551615ull, 1.25, 1e300})},
                            {"nested", Json{{"t", true},
                                            {"f", false},
                                            {"n", nullptr},
                                            {"o", Json::object()},
                                            {"a", Json::array()},
                                            {"min", INT64_MIN}}}};
    // -1 gives the compact form and false keeps non-ASCII raw, as in the writer's own calls to the
    // serializer.
    const std::string expected = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    EXPECT_EQ(compact_json(value), expected);
    SecretText wiped_value;
    CompactJsonWriter(wiped_value).value(value);
    EXPECT_EQ(std::string(wiped_value.begin(), wiped_value.end()), expected);
    std::string written;
    CompactJsonWriter(written).text(text);
    EXPECT_EQ(written, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

// kind and id are fixed, so the records made here share one map key and compete in merge_record.
// value tells apart two records of equal version.
SyncRecord versioned(std::uint64_t clock, std::uint32_t counter, std::string device, bool deleted = false,
                     int value = 0) {
  SyncRecord record;
  record.kind = *parse_record_kind("host");
  record.id = "h";
  record.version = {clock, counter, DeviceId{std::move(device)}};
  if (!deleted) record.data = Json{{"v", value}};
  return record;
}

TEST(RecordMergeTest, TheGreaterVersionWinsInEitherOrder) {
  struct Case {
    SyncRecord winner;
    SyncRecord loser;
  };
  // The clock decides first, then the counter, then the device as text: b beats ab although it is
  // shorter, and ab beats its own prefix a. With 2^63 against 2^63 - 1, a signed comparison would
  // pick the wrong one. A deleted record wins or loses by its version like a live one.
  const std::vector<Case> cases = {
      {versioned(6, 0, "a"), versioned(5, 9, "z")},
      {versioned(5, 1, "a"), versioned(5, 0, "z")},
      {versioned(5, 0, "b"), versioned(5, 0, "ab")},
      {versioned(5, 0, "ab"), versioned(5, 0, "a")},
      {versioned(std::uint64_t{1} << 63, 0, "a"), versioned((std::uint64_t{1} << 63) - 1, 0, "a")},
      {versioned(7, 0, "a", true), versioned(6, 0, "a")},
      {versioned(7, 0, "a"), versioned(6, 0, "a", true)},
  };
  for (const auto& c : cases) {
    RecordMap forward, backward;
    merge_record(forward, c.loser);
    merge_record(forward, c.winner);
    merge_record(backward, c.winner);
    merge_record(backward, c.loser);
    EXPECT_EQ(forward.begin()->second, c.winner);
    EXPECT_EQ(backward, forward);
  }
  // Equal versions: the greater digest decides, whatever came first.
  const SyncRecord one = versioned(5, 0, "a", false, 1), two = versioned(5, 0, "a", false, 2);
  // The expected winner is worked out from the digests, not written down, because which hash is
  // greater follows from the bytes of the records.
  const SyncRecord& greater = record_digest(one) > record_digest(two) ? one : two;
  RecordMap a, b;
  merge_record(a, one);
  merge_record(a, two);
  merge_record(b, two);
  merge_record(b, one);
  EXPECT_EQ(a.begin()->second, greater);
  EXPECT_EQ(b, a);
}

TEST(SnapshotDigestTest, SecretValuesStayOutOfTheDigest) {
  // Both secrets have the same id and version and differ in value alone, so equal snapshot digests
  // mean the value has no part in them.
  auto secret = [](std::string value) {
    SyncRecord record = versioned(5, 0, "abcdefghijklmnop");
    record.kind = *parse_record_kind("secret.password");
    record.data = Json{{"value", value}};
    return record;
  };
  const DeviceInfo device{"desk", "linux", "Korvane 1"};
  RecordMap first, second;
  merge_record(first, secret("one"));
  merge_record(second, secret("two"));
  EXPECT_EQ(snapshot_digest(device, first), snapshot_digest(device, second));
  EXPECT_NE(snapshot_digest(device, first), snapshot_digest(DeviceInfo{"desk", "linux", "Korvane 2"}, first));
  // Lengths keep the description's texts apart.
  EXPECT_NE(snapshot_digest({"ab", "c", ""}, {}), snapshot_digest({"a", "bc", ""}, {}));
  // Computed apart from this library: SHA-256 over the length-prefixed texts and the
  // secret's stamp digest.
  EXPECT_EQ(snapshot_digest(device, first), "ebb8730cf20a99304c25f3e981eba58d91530f8d0cc6f2c3626d09e49d8cce80");
}

// Emptying a string can leave its old bytes in the buffer, so the check reads on to the capacity
// instead of stopping at the size of 0.
bool zeroed(const std::string& text) {
  return text.empty() && std::all_of(text.data(), text.data() + text.capacity(), [](char c) { return c == '\0'; });
}

// What a holder of opened secrets runs on each record it drops: every string of the data
// and of the unknown members, at any depth, is zeroed and emptied; only its secret records
// are touched when the map also holds open ones.
TEST(RecordJsonTest, WipingARecordZeroesEveryStringItHolds) {
  // The long value needs storage of its own, while u and y fit inside the string object in the
  // usual standard libraries, so both places are tested.
  RecordMap records;
  for (std::string_view json : {
           R"({"kind":"secret.password","id":"p","v":[1,0,"abcdefghijklmnop"],)"
           R"("data":{"user":"u","value":"a passphrase longer than the short buffer","more":[{"x":"y"}]},)"
           R"("later":{"note":"kept"}})",
           R"({"kind":"host","id":"h","v":[1,0,"abcdefghijklmnop"],"data":{"name":"web"}})",
       }) {
    SyncRecord r = record_from(json);
    // The order in which the two arguments are evaluated does not matter: std::move just casts,
    // and r is moved from inside emplace, after key_of has made the key.
    records.emplace(key_of(r), std::move(r));
  }
  wipe_secret_records(records);
  const SyncRecord& secret = records.at(make_record_key(*parse_record_kind("secret.password"), "p"));
  const Json& data = *secret.data;
  for (const std::string* text :
       {&data["user"].get_ref<const std::string&>(), &data["value"].get_ref<const std::string&>(),
        &data["more"][0]["x"].get_ref<const std::string&>(),
        &secret.extra["later"]["note"].get_ref<const std::string&>()}) {
    EXPECT_TRUE(zeroed(*text));
  }
  EXPECT_EQ(records.at(make_record_key(*parse_record_kind("host"), "h")).data, Json::parse(R"({"name":"web"})"));
}

}  // namespace
}  // namespace korvane::sync
