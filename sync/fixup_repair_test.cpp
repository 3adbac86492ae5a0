/*
 * Builds small record maps by hand, runs the repair on them and checks the resulting data,
 * versions and round clock. put_at stores a live record through the real encoder and bury stores a
 * tombstone; decoded and deleted read the result back. Since the repair looks at the whole map,
 * the order in which a test adds records does not matter.
 */
#include "sync/fixup_repair.h"

#include <gtest/gtest.h>

#include "sync/hex.h"

namespace korvane::sync {
namespace {

// Differs from the device that put_at and bury use, so a version written by a repair can be told
// from an original one.
const DeviceId kHere{"hhhhhhhhhhhhhhhh"};

// Returns the record inside the map, not the local copy, so a test can go on to change what the
// repair will see. The kind must be one that parse_record_kind accepts, as its result is used
// unchecked.
SyncRecord& put_at(RecordMap& map, std::string_view kind, std::string id, const RecordData& data,
                   RecordVersion version = {5, 0, DeviceId{"aaaaaaaaaaaaaaaa"}}) {
  SyncRecord r;
  r.kind = *parse_record_kind(kind);
  r.id = std::move(id);
  r.version = std::move(version);
  r.data = encode_record_data(data);
  const RecordKey key = key_of(r);
  map.insert_or_assign(key, r);
  return map.at(key);
}

// Leaving data unset is what makes this a tombstone. A record already stored under the key is
// replaced.
void bury(RecordMap& map, std::string_view kind, std::string id) {
  SyncRecord r;
  r.kind = *parse_record_kind(kind);
  r.id = std::move(id);
  r.version = {9, 0, DeviceId{"aaaaaaaaaaaaaaaa"}};
  map.insert_or_assign(key_of(r), r);
}

// For live records only, since it dereferences the data. A record of another type makes std::get
// throw and fails the test.
template <class T>
T decoded(const RecordMap& map, std::string_view kind, std::string id) {
  const auto& record = map.at(RecordKey{RecordKind{std::string(kind)}, std::move(id)});
  return std::get<T>(*decode_record(record.kind, record.id, *record.data));
}

// at throws on an unknown id, so a record that vanished from the map does not pass for a deleted
// one.
bool deleted(const RecordMap& map, std::string_view kind, std::string id) {
  return map.at(RecordKey{RecordKind{std::string(kind)}, std::move(id)}).deleted();
}

TEST(CheckRecordId, RefusesBadIdsAndEndpointSecretsUnderAnotherId) {
  const EndpointSecret secret{"root", "db", 22, base::SecretString("pw")};
  const std::string right = derive_id("root", "db", 22);
  std::string upper = right;
  // The capitals keep the id valid in form, so this case gets past the first check and fails the
  // second. The cast to unsigned char is needed because toupper is undefined for negative values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string kind, id;
    std::string error;
  } cases[] = {
      {"group", "g-1_A", ""},
      {"group", "g 1", "not a valid id"},
      {"group", std::string(65, 'a'), "not a valid id"},
      {"secret.password", right, ""},
      {"secret.proxy", upper, "the id is not its endpoint's"},
  };
  for (const auto& c : cases) {
    // The content matters only to the two endpoint kinds, so an empty group will do for the
    // others.
    const RecordData data = c.kind == "group" ? RecordData{SyncedGroup{}} : RecordData{secret};
    const auto result = check_record_id(RecordKey{RecordKind{c.kind}, c.id}, data);
    EXPECT_EQ(result ? std::string() : result.error(), c.error) << c.id;
  }
}

// A, B and C form a ring with clocks 5, 3 and 9, so B loses its parent while A and C keep theirs.
// A group that is its own parent is a cycle of one and is cut too.
TEST(RepairReferences, CutsEachParentCycleAtItsOldestMember) {
  RecordMap map;
  put_at(map, "group", "A", SyncedGroup{"A", "B", 0}, {5, 0, DeviceId{"aaaaaaaaaaaaaaaa"}});
  put_at(map, "group", "B", SyncedGroup{"B", "C", 0}, {3, 0, DeviceId{"aaaaaaaaaaaaaaaa"}});
  put_at(map, "group", "C", SyncedGroup{"C", "A", 0}, {9, 0, DeviceId{"aaaaaaaaaaaaaaaa"}});
  put_at(map, "group", "self", SyncedGroup{"S", "self", 0});
  // This parent is neither in the map nor buried, so the link has to survive.
  put_at(map, "group", "unseen", SyncedGroup{"U", "never-held", 0});
  SyncClock clock{4, 0};
  // One new version for B and one for self.
  EXPECT_EQ(repair_references(map, kHere, clock), 2u);
  EXPECT_FALSE(decoded<SyncedGroup>(map, "group", "B").parent);
  EXPECT_EQ(decoded<SyncedGroup>(map, "group", "A").parent, "B");
  EXPECT_EQ(decoded<SyncedGroup>(map, "group", "C").parent, "A");
  EXPECT_FALSE(decoded<SyncedGroup>(map, "group", "self").parent);
  EXPECT_EQ(decoded<SyncedGroup>(map, "group", "unseen").parent, "never-held");
  const auto& cut = map.at(RecordKey{RecordKind{"group"}, "B"});
  EXPECT_EQ(cut.version, (RecordVersion{3, 1, kHere}));
  // The repair of B gives {3, 1}, which is behind the starting clock {4, 0} and leaves it alone.
  // The repair of self goes from {5, 0} to {5, 1} and moves the clock there.
  EXPECT_EQ(clock, (SyncClock{5, 1}));
}

TEST(RepairReferences, ReferencesToTombstonesAreClearedOrTakeTheirRecordAlong) {
  RecordMap map;
  SyncedHost host;
  host.name = "h";
  host.address = "a";
  host.auth = HostAuth::credential;
  host.credential = "cred";
  host.credential_username = "alice";
  host.group = "grp";
  host.route = host_route::Jump{{std::string("jump1"), std::string("jump2")}};
  SyncRecord& stored = put_at(map, "host", "h1", host);
  // Written straight into the stored JSON, because SyncedHost has no field for such a member.
  stored.data->emplace("from_a_newer_program", 7);
  bury(map, "credential", "cred");
  bury(map, "group", "grp");
  bury(map, "host", "jump1");
  SyncedHost jump2;
  jump2.name = "j";
  jump2.address = "b";
  put_at(map, "host", "jump2", jump2);
  put_at(map, "bookmark", "b1", SyncedBookmark{"jump1", "/", 0});
  // Both its host and its category are deleted, and the host decides: the snippet goes. The next
  // one applies everywhere and loses only its category.
  put_at(map, "snippet", "sn", SyncedSnippet{std::string("cat"), "s", "ls", snippet_scope::Host{"jump1"}, false, 0});
  put_at(map, "snippet", "sc", SyncedSnippet{std::string("cat"), "s", "ls", snippet_scope::All{}, false, 0});
  bury(map, "snippet_category", "cat");
  put_at(map, "secret.login_rule", "jump1_r1", SecretValue{base::SecretString("t")});
  // This id does not split into a host and a rule, so no host can be named for it and it stays,
  // unlike the one above.
  put_at(map, "secret.login_rule", "jump1_r-1", SecretValue{base::SecretString("t")});
  put_at(map, "secret.passphrase", "cred", SecretValue{base::SecretString("t")});

  SyncClock clock{};
  repair_references(map, kHere, clock);
  const auto fixed = decoded<SyncedHost>(map, "host", "h1");
  EXPECT_EQ(fixed.auth, HostAuth::password);
  EXPECT_EQ(fixed.username, "");
  EXPECT_FALSE(fixed.credential);
  EXPECT_FALSE(fixed.credential_username);
  EXPECT_FALSE(fixed.group);
  // The emptied hop keeps its place in front of jump2.
  EXPECT_EQ(std::get<host_route::Jump>(fixed.route).hops,
            (std::vector<std::optional<std::string>>{std::nullopt, std::string("jump2")}));
  EXPECT_EQ(map.at(RecordKey{RecordKind{"host"}, "h1"}).data->at("from_a_newer_program"), 7);
  for (auto [kind, id] : {std::pair{"bookmark", "b1"},
                          {"snippet", "sn"},
                          {"secret.login_rule", "jump1_r1"},
                          {"secret.passphrase", "cred"}}) {
    EXPECT_TRUE(deleted(map, kind, id)) << kind << " " << id;
  }
  EXPECT_FALSE(deleted(map, "secret.login_rule", "jump1_r-1"));
  EXPECT_FALSE(decoded<SyncedSnippet>(map, "snippet", "sc").category);
}

TEST(RepairReferences, NewVersionsComeFromTheRecordsOwnAndSkipNewerReaders) {
  RecordMap map;
  bury(map, "group", "gone");
  // A full counter, so the new version has to carry into the clock: 77 becomes 78 and the counter
  // starts at 0.
  put_at(map, "group", "top", SyncedGroup{"T", "gone", 0}, {77, UINT32_MAX, DeviceId{"aaaaaaaaaaaaaaaa"}});
  SyncRecord& newer = put_at(map, "group", "newer", SyncedGroup{"N", "gone", 0});
  // Set through the reference, so the stored record changes. Its parent is deleted just like that
  // of top, yet it is left alone, and the count below is 1 and not 2.
  newer.min_reader = 2;
  SyncClock clock{1, 0};
  EXPECT_EQ(repair_references(map, kHere, clock), 1u);
  EXPECT_EQ(map.at(RecordKey{RecordKind{"group"}, "top"}).version, (RecordVersion{78, 0, kHere}));
  EXPECT_EQ(decoded<SyncedGroup>(map, "group", "newer").parent, "gone");

  // Nothing to repair means no new version; otherwise each round would write again.
  RecordMap calm;
  put_at(calm, "group", "g", SyncedGroup{"G", {}, 0});
  EXPECT_EQ(repair_references(calm, kHere, clock), 0u);
}

// name and sort_order take new values in their old places and extra stays. parent becomes null
// instead of vanishing, because the group encoder writes its empty members too.
TEST(EncodeRecordOver, KeepsTheOldOrderAndMembersOfNewerPrograms) {
  const Json old = Json::parse(R"({"sort_order":1,"extra":true,"name":"old","parent":"p"})");
  const Json out = encode_record_over(SyncedGroup{"new", {}, 2}, &old);
  EXPECT_EQ(out.dump(), R"({"sort_order":2,"extra":true,"name":"new","parent":null})");
}

}  // namespace
}  // namespace korvane::sync
