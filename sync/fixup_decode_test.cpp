/*
 * Feeds small record maps through `decode_merged_records` and checks what is kept, mended, dropped
 * or reported, then tests the comparison and the id split on their own. Most records are made by
 * `put_live`, which encodes typed data, so each case also passes through the real decoder. Records
 * that must be deleted or malformed are built by hand instead. Several cases rest on a record that
 * is deliberately absent, such as "cred-gone" or "no-such-group".
 */
#include "sync/fixup_decode.h"

#include <gtest/gtest.h>

#include "sync/hex.h"

namespace korvane::sync {
namespace {

const DeviceId kDevice{"aaaaaaaaaaaaaaaa"};

// Adds a live record, replacing one already there with the same kind and id. `kind` must be a name
// that `parse_record_kind` accepts, as its result is dereferenced unchecked.
void put_live(RecordMap& map, std::string_view kind, std::string id, const RecordData& data,
              std::optional<std::uint32_t> min_reader = std::nullopt) {
  SyncRecord r;
  r.kind = *parse_record_kind(kind);
  r.id = std::move(id);
  r.version = {5, 0, kDevice};
  r.data = encode_record_data(data);
  r.min_reader = min_reader;
  map.insert_or_assign(key_of(r), r);
}

bool has(const MergedData& data, std::string_view kind, std::string id) {
  return data.records.contains(RecordKey{RecordKind{std::string(kind)}, std::move(id)});
}

// Without a credential the host logs in by user name and is usable by itself; with one, it is
// usable only if the test also adds that credential.
SyncedHost host_with(std::optional<std::string> credential) {
  SyncedHost host;
  host.name = "web";
  host.address = "10.0.0.1";
  if (credential) {
    host.auth = HostAuth::credential;
    host.credential = credential;
  } else {
    host.username = "root";
  }
  // Makes the host own a one-time-code seed, so when a test sees that secret dropped, the cause is
  // the host and not a missing prompt.
  host.totp = TotpPrompt{};
  return host;
}

TEST(DecodeMergedRecords, AHostWhoseCredentialIsMissingTakesItsDependantsAlong) {
  RecordMap map;
  // "cred-gone" is not added to the map, which makes this host unusable and, through it, the four
  // records that follow.
  put_live(map, "host", "orphan", host_with("cred-gone"));
  put_live(map, "bookmark", "b1", SyncedBookmark{"orphan", "/srv", 0});
  put_live(map, "forward", "f1", SyncedForward{"orphan", "db", ForwardKind::dynamic, "127.0.0.1", 1080, {}, {}, 0});
  put_live(map, "snippet", "s1", SyncedSnippet{{}, "ls", "ls", snippet_scope::Host{"orphan"}, false, 0});
  put_live(map, "secret.totp", "orphan", SecretValue{base::SecretString("seed")});
  SyncedHost jumper = host_with(std::nullopt);
  // One hop to the unusable host and one that is empty from the start; afterwards both must be
  // empty and still two in number.
  jumper.route = host_route::Jump{{std::string("orphan"), std::nullopt}};
  jumper.group = "no-such-group";
  put_live(map, "host", "jumper", jumper);
  put_live(map, "snippet", "s2", SyncedSnippet{std::string("no-cat"), "df", "df", snippet_scope::All{}, false, 0});

  const MergedData out = decode_merged_records(map, true);
  // Records dropped for want of an owner are not reported as skipped.
  EXPECT_TRUE(out.skipped.empty());
  for (auto [kind, id] : {std::pair{"host", "orphan"},
                          {"bookmark", "b1"},
                          {"forward", "f1"},
                          {"snippet", "s1"},
                          {"secret.totp", "orphan"}}) {
    EXPECT_FALSE(has(out, kind, id)) << kind << " " << id;
  }
  const auto& kept = std::get<SyncedHost>(out.records.at(RecordKey{RecordKind{"host"}, "jumper"}));
  EXPECT_EQ(std::get<host_route::Jump>(kept.route).hops, (std::vector<std::optional<std::string>>{{}, {}}));
  EXPECT_FALSE(kept.group);
  const auto& snippet = std::get<SyncedSnippet>(out.records.at(RecordKey{RecordKind{"snippet"}, "s2"}));
  EXPECT_FALSE(snippet.category);
}

TEST(DecodeMergedRecords, CredentialSecretsFollowTheCredentialsKind) {
  struct Case {
    CredentialKind kind;
    bool password, passphrase, private_key;
  };
  // The flags say which of the three secrets survive: the password for a password credential,
  // passphrase and private key for a key, none for an agent.
  for (const Case c : {Case{CredentialKind::password, true, false, false}, Case{CredentialKind::key, false, true, true},
                       Case{CredentialKind::agent, false, false, false}}) {
    RecordMap map;
    put_live(map, "credential", "c1", SyncedCredential{"ops", c.kind, "root", 0});
    for (auto kind : {"secret.credential", "secret.passphrase", "secret.private_key"}) {
      put_live(map, kind, "c1", SecretValue{base::SecretString("x")});
    }
    const MergedData out = decode_merged_records(map, true);
    EXPECT_EQ(has(out, "secret.credential", "c1"), c.password);
    EXPECT_EQ(has(out, "secret.passphrase", "c1"), c.passphrase);
    EXPECT_EQ(has(out, "secret.private_key", "c1"), c.private_key);
  }
}

TEST(DecodeMergedRecords, UnreadableRecordsAreReportedAndTombstonesAreNot) {
  RecordMap map;
  // Formats 2 and 1 lie on either side of the limit: 2 is above `kReaderFormat` and refused, 1
  // equals it and is read.
  put_live(map, "group", "newer", SyncedGroup{"g", {}, 0}, 2);
  put_live(map, "group", "fine", SyncedGroup{"g", {}, 0}, 1);
  // Has no data, which is what makes it a tombstone.
  SyncRecord tombstone;
  tombstone.kind = RecordKind{"group"};
  tombstone.id = "gone";
  map.emplace(key_of(tombstone), tombstone);
  SyncRecord broken;
  broken.kind = RecordKind{"secret.password"};
  // Does not match the endpoint in the data below, so decoding refuses the record.
  broken.id = "ABCDEF";
  broken.data = encode_record_data(EndpointSecret{"root", "h", 22, base::SecretString("pw")});
  map.emplace(key_of(broken), broken);
  SyncedHost telnet = host_with(std::nullopt);
  telnet.protocol = HostProtocol::telnet;
  telnet.telnet = TelnetPrompts{};
  telnet.totp.reset();
  put_live(map, "host", "tn", telnet);
  put_live(map, "bookmark", "bt", SyncedBookmark{"tn", "/", 0});

  const MergedData out = decode_merged_records(map, false);
  // The three are "newer", "tn" and the broken password. Neither the tombstone nor the bookmark of
  // the refused Telnet host adds an entry.
  ASSERT_EQ(out.skipped.size(), 3u);
  EXPECT_EQ(out.skipped[0], (SkippedRecord{"group", "newer", "needs format 2"}));
  EXPECT_EQ(out.skipped[1].id, "tn");
  EXPECT_EQ(out.skipped[1].reason, "Telnet hosts are not supported here");
  EXPECT_EQ(out.skipped[2].reason, "the id is not its endpoint's");
  EXPECT_TRUE(has(out, "group", "fine"));
  EXPECT_FALSE(has(out, "bookmark", "bt"));
  // The same map with Telnet allowed: the host decodes, so its bookmark comes back.
  EXPECT_TRUE(has(decode_merged_records(map, true), "bookmark", "bt"));
}

TEST(DecodeMergedRecords, LoginRuleSecretsNeedAHiddenRuleOfAUsableHost) {
  RecordMap map;
  SyncedHost host = host_with(std::nullopt);
  host.protocol = HostProtocol::telnet;
  host.telnet = TelnetPrompts{};
  host.totp.reset();
  // "r1" is hidden and "r2" is not; "r3", used below, does not exist. The host id "h_1" has an
  // underscore of its own, so the references hold two.
  host.login_rules = {{"r1", "login:", "", true}, {"r2", "pass:", "x", false}};
  put_live(map, "host", "h_1", host);
  for (auto id : {"h_1_r1", "h_1_r2", "h_1_r3"})
    put_live(map, "secret.login_rule", id, SecretValue{base::SecretString("t")});
  const MergedData out = decode_merged_records(map, true);
  EXPECT_TRUE(has(out, "secret.login_rule", "h_1_r1"));
  EXPECT_FALSE(has(out, "secret.login_rule", "h_1_r2"));
  EXPECT_FALSE(has(out, "secret.login_rule", "h_1_r3"));
}

TEST(RecordDataEq, AForwardWithoutTargetIgnoresItsPortAndRuleOrderCounts) {
  // No target host but a target port of 5, so the change to 6 below must not count until both
  // sides get a host.
  SyncedForward a{"h", "f", ForwardKind::dynamic, "::1", 1, {}, std::uint16_t{5}, 0};
  SyncedForward b = a;
  b.target_port = 6;
  EXPECT_TRUE(record_data_eq(a, b));
  a.target_host = b.target_host = "db";
  EXPECT_FALSE(record_data_eq(a, b));
  SyncedHost h1;
  h1.login_rules = {{"a", "x", "y", false}, {"b", "x", "y", false}};
  SyncedHost h2 = h1;
  // The same two rules in the other order must count as a change.
  std::swap(h2.login_rules[0], h2.login_rules[1]);
  EXPECT_FALSE(record_data_eq(h1, h2));
}

TEST(SplitLoginRuleRef, AcceptsOnlyAHostAndAShortRule) {
  // The rule part may have 16 characters but not 17, and the hyphen in "r-1" is neither letter nor
  // digit. "_r1" lacks a host, "host_" a rule and "host" the separator.
  const struct {
    std::string id;
    bool ok;
  } cases[] = {{"host_id_r1", true},
               {"h_" + std::string(16, 'a'), true},
               {"h_" + std::string(17, 'a'), false},
               {"_r1", false},
               {"host_", false},
               {"host", false},
               {"host_r-1", false}};
  for (const auto& c : cases) EXPECT_EQ(split_login_rule_ref(c.id).has_value(), c.ok) << c.id;
  // Pins the cut at the last underscore; the first one would give "host".
  EXPECT_EQ(split_login_rule_ref("host_id_r1")->first, "host_id");
}

}  // namespace
}  // namespace korvane::sync
