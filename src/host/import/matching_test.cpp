/*
 * Checks the look-ups for hosts and for key credentials against hand-made stores. Host cases go
 * through both the scan and the set, which keeps the two in step. Credential cases use real files
 * in a temporary folder, because a match may depend on their bytes.
 */
#include "host/import/matching.h"

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

// Fills just the fields the look-up compares; the protocol defaults to SSH, as in the candidate
// helper below.
hosts::Host stored(std::string address, std::uint16_t port, hosts::Protocol protocol = hosts::ProtocolSsh{}) {
  hosts::Host host;
  host.address = std::move(address);
  host.port = port;
  host.protocol = protocol;
  return host;
}

ImportCandidate candidate(std::string address, std::uint16_t port, ImportProtocol protocol = ImportProtocol::Ssh) {
  ImportCandidate c;
  c.address = std::move(address);
  c.port = port;
  c.protocol = protocol;
  return c;
}

TEST(FindExistingHost, MatchesProtocolPortAndAsciiCaseOfTheAddress) {
  const std::vector<hosts::Host> hosts = {stored("Web.Example", 22), stored("\xC3\x89t\xC3\xA9", 22),
                                          stored("sw", 23, hosts::ProtocolTelnet{}),
                                          stored("tty", 22, hosts::SerialSettings{})};
  const StoredEndpoints endpoints(hosts);
  // Each row differs from a stored host in one respect, such as the port, the protocol or a
  // trailing dot. The accented pair has equal byte lengths, so it is the letter comparison that
  // must reject it.
  struct Case {
    ImportCandidate c;
    bool existing;
  } cases[] = {
      {candidate("web.example", 22), true},
      {candidate("web.example", 2222), false},
      {candidate("web.example", 22, ImportProtocol::Telnet), false},
      {candidate("\xC3\xA9t\xC3\xA9", 22), false},  // non-ASCII case is not folded
      {candidate("SW", 23, ImportProtocol::Telnet), true},
      {candidate("tty", 22), false},
      {candidate("web.example.", 22), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_existing_host(hosts, c.c), c.existing) << c.c.address;
    EXPECT_EQ(endpoints.contains(c.c), c.existing) << c.c.address;
  }
  // An empty store matches nothing.
  EXPECT_FALSE(find_existing_host(std::vector<hosts::Host>{}, candidate("web.example", 22)));
}

TEST(FindExistingKeyCredential, MatchesByPathOrByTheKeptFilesBytes) {
  testsupport::TempDir dir;
  const auto keys = dir.path() / "keys";
  const auto kept = dir.write("keys/kept1", "KEY BYTES");
  const auto outside = dir.write("elsewhere/id_work", "KEY BYTES");
  const auto sub = dir.write("keys/sub/kept2", "KEY BYTES");
  // 65537 bytes is one more than the 64 KiB limit of 65536, so these equal files must not match by
  // content.
  const auto big_kept = dir.write("keys/big", std::string(65537, 'k'));
  const auto big_outside = dir.write("elsewhere/big", std::string(65537, 'k'));
  hosts::HostData data;
  data.keys_folder = keys;
  auto add = [&](hosts::Id id, hosts::CredentialKind kind, std::string user, std::optional<std::string> path) {
    hosts::Credential c;
    c.id = id;
    c.kind = kind;
    c.username = std::move(user);
    c.key_path = std::move(path);
    data.credentials.push_back(c);
  };
  // Credential 1 has the very path looked up later but is a password, and credential 2 has no
  // path; both must be passed over.
  add(1, hosts::CredentialKind::Password, "deploy", outside.string());
  add(2, hosts::CredentialKind::Key, "deploy", std::nullopt);
  // The doubled slash and the dot disappear in normalisation, so the plain spelling finds this
  // entry though no such file was written.
  add(3, hosts::CredentialKind::Key, "deploy", "/srv/keys//./id_ed25519");
  add(4, hosts::CredentialKind::Key, "deploy", kept.string());
  add(5, hosts::CredentialKind::Key, "deploy", big_kept.string());
  add(6, hosts::CredentialKind::Key, "sub", sub.string());
  // Repeats the path and user of credential 4, to show that the first in store order wins.
  add(7, hosts::CredentialKind::Key, "deploy", kept.string());
  struct Case {
    std::filesystem::path key;
    std::string user;
    std::optional<hosts::Id> want;
  } cases[] = {
      {"/srv/keys/id_ed25519", "deploy", 3},
      {"/srv/keys/id_ed25519", "Deploy", std::nullopt},
      {"/srv/keys/id_ed25519", "", std::nullopt},
      {outside, "deploy", 4},  // the kept copy has the same bytes; the first of 4 and 7 wins
      {big_outside, "deploy", std::nullopt},
      {outside, "sub", std::nullopt},  // a subfolder of the keys folder counts by path only
      {sub, "sub", 6},
  };
  for (const auto& c : cases) EXPECT_EQ(find_existing_key_credential(data, c.key, c.user), c.want) << c.key << c.user;
  // With no keys folder set, the kept copy can no longer match by its bytes, and its path differs
  // from the one asked for.
  data.keys_folder.reset();
  EXPECT_EQ(find_existing_key_credential(data, outside, "deploy"), std::nullopt);
}

}  // namespace
}  // namespace korvane::host
