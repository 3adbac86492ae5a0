/*
 * Pins the algorithm preference lists and the verdict on failed negotiations, working on in-memory
 * values without a server. The first two tests fix the order of the lists with and without old
 * algorithms and what remains of the key exchanges once the names the library lacks are filtered
 * out. The others build a no-common-algorithm error by hand, or parse one from the library's text,
 * and check when allowing old algorithms counts as a cure.
 */
#include "ssh/connection/client_config.h"

#include <gtest/gtest.h>

namespace korvane::ssh {
namespace {

TEST(ClientConfig, ListsInTheirOrderWithAndWithoutOldAlgorithms) {
  auto plain = client_config(false);
  auto old = client_config(true);
  // The old list is 12 names, then 3 SHA-1 exchanges, then 4 extension markers, 19 in all; the
  // plain list is shorter by exactly those 3.
  ASSERT_EQ(plain->kex.size(), 16u);
  ASSERT_EQ(old->kex.size(), 19u);
  EXPECT_EQ(plain->kex[0], "mlkem768x25519-sha256");
  EXPECT_EQ(plain->kex[11], "diffie-hellman-group14-sha256");
  // Index 12 follows the last name checked above, so the old exchanges come after the preferred
  // ones. Order matters because SSH settles on the first client name that the server also has.
  EXPECT_EQ(std::vector<std::string>(old->kex.begin() + 12, old->kex.end()),
            (std::vector<std::string>{"diffie-hellman-group14-sha1", "diffie-hellman-group-exchange-sha1",
                                      "diffie-hellman-group1-sha1", "ext-info-c", "ext-info-s",
                                      "kex-strict-c-v00@openssh.com", "kex-strict-s-v00@openssh.com"}));
  EXPECT_EQ(plain->ciphers.back(), "aes128-ctr");
  EXPECT_EQ(std::vector<std::string>(old->ciphers.end() - 3, old->ciphers.end()),
            (std::vector<std::string>{"aes128-cbc", "aes192-cbc", "aes256-cbc"}));
  // hmac-sha1 is in both configurations, so the flag adds nothing a server limited to that MAC
  // would need.
  for (const auto& c : {plain, old}) {
    EXPECT_EQ(c->host_keys.size(), 7u);
    EXPECT_NE(std::find(c->macs.begin(), c->macs.end(), "hmac-sha1"), c->macs.end());
    EXPECT_NE(std::find(c->macs.begin(), c->macs.end(), "hmac-sha1-etm@openssh.com"), c->macs.end());
    EXPECT_EQ(c->gex_min, 2048u);
  }
}

TEST(ClientConfig, NamesTheLibraryLacksAreNotSent) {
  // Of the 19 names 12 remain: the 4 markers go, and so do 3 exchanges, mlkem768x25519-sha256
  // among them.
  auto sent = negotiable(client_config(true)->kex, AlgorithmKind::Kex);
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "curve25519-sha256", "curve25519-sha256@libssh.org", "ecdh-sha2-nistp256", "ecdh-sha2-nistp384",
                      "ecdh-sha2-nistp521", "diffie-hellman-group-exchange-sha256", "diffie-hellman-group16-sha512",
                      "diffie-hellman-group18-sha512", "diffie-hellman-group14-sha256", "diffie-hellman-group14-sha1",
                      "diffie-hellman-group-exchange-sha1", "diffie-hellman-group1-sha1"}));
}

// The client list stays empty, so the verdict has to come from the list kind and the server's
// names.
LibraryError no_common(AlgorithmKind kind, std::vector<std::string> server) {
  LibraryError e{LibraryError::Kind::NoCommonAlgorithm, "no match"};
  e.list = kind;
  e.server = std::move(server);
  return e;
}

TEST(NeedsLegacyAlgorithms, OnlyAnOldNameOfferedByTheServerCounts) {
  using Alg = AlgorithmKind;
  // One curable name is enough: aes256-cbc is added by the flag, 3des-cbc is not, so the pair
  // gives true and 3des-cbc alone false. Names must match whole and in exact case, and an error
  // wrapped in a ConnectError still counts.
  const std::vector<std::pair<Error, bool>> cases = {
      {no_common(Alg::Kex, {"diffie-hellman-group1-sha1"}), true},
      {no_common(Alg::Cipher, {"3des-cbc", "aes256-cbc"}), true},
      {no_common(Alg::Cipher, {"3des-cbc"}), false},
      {no_common(Alg::Mac, {"hmac-sha1"}), false},
      {no_common(Alg::HostKey, {"ssh-rsa"}), false},
      {no_common(Alg::Kex, {}), false},
      {no_common(Alg::Kex, {"Diffie-Hellman-Group1-SHA1"}), false},
      {no_common(Alg::Kex, {"diffie-hellman-group1-sha1-extra"}), false},
      {Error(ConnectError{ConnectError::Kind::Handshake}, no_common(Alg::Kex, {"diffie-hellman-group14-sha1"})), true},
      {timeout_error(), false},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(needs_legacy_algorithms(error), expected) << error.full_text();
}

TEST(NeedsLegacyAlgorithms, ReadsTheLibrarysNegotiationFailure) {
  // "encryption client->server" has to map to the cipher list, and each bracket is split at its
  // commas with the order kept.
  auto e = parse_negotiation_failure(
      "kex error : no match for method encryption client->server: server [aes128-cbc,3des-cbc], client "
      "[chacha20-poly1305@openssh.com,aes256-ctr]");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->list, AlgorithmKind::Cipher);
  EXPECT_EQ(e->server, (std::vector<std::string>{"aes128-cbc", "3des-cbc"}));
  EXPECT_EQ(e->client, (std::vector<std::string>{"chacha20-poly1305@openssh.com", "aes256-ctr"}));
  EXPECT_FALSE(parse_negotiation_failure("Socket error: disconnected"));
}

}  // namespace
}  // namespace korvane::ssh
