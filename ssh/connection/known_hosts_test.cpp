/*
 * Checks the known-hosts functions against real files in a temporary folder. The fixture's helpers
 * write, look up and read back one file named known_hosts, so a test can compare both the parsed
 * keys and the exact bytes left on disk. Expected keys are compared in their OpenSSH text form,
 * which also exercises the way from text to blob and back.
 */
#include "ssh/connection/known_hosts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "base/read_rest.h"
#include "testsupport/temp_dir.h"

namespace korvane::ssh {
namespace {

const std::string kEd = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHQcqLg4nvv7KhdoQeErECzwNNJ71Px4OblEiRAZS8ri";
const std::string kEc =
    "ecdsa-sha2-nistp256 "
    "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBAKSbmDpFhYo4BFII/o4pF2qOsFU35flwnHRbLYqDd2InA6Pu6ByV5fsqWmwFepXgaAGoBN4ixUt14ck80i2VRs=";
// HMAC-SHA1 with this salt over "[alpha]:2222" and over "alpha".
const std::string kSalt = "c2FsdDEyMzRzYWx0MTIzNHNhbHQ=";
// Ends up matching just the bracketed name with port 2222, since the hash covers the full host
// text.
const std::string kHashAlpha2222 = "|1|" + kSalt + "|cj+2XwJmlDSZ9ug2U8kmtx/CrSw=";
const std::string kHashAlpha = "|1|" + kSalt + "|MaMFCBYRp+Ma0Zq+pqnPKjcegjw=";

// Goes through the real parser, so the tests that use it depend on lookup_known_hosts working for
// a plain one-line file.
PublicKey key_of(const std::string& line) {
  // A one-line file read back names the key.
  testsupport::TempDir d;
  auto p = d.write("kh", "h " + line + "\n");
  return lookup_known_hosts("h", 22, p)->at(0);
}

class KnownHosts : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& text) { return dir.write("known_hosts", text); }
  Result<std::vector<PublicKey>> lookup(const std::string& host, std::uint16_t port) {
    return lookup_known_hosts(host, port, dir.path() / "known_hosts");
  }
  std::string read() {
    // Binary mode keeps the bytes as they are, as tests compare line ends exactly.
    std::ifstream in(dir.path() / "known_hosts", std::ios::binary);
    return base::read_rest(in);
  }
  testsupport::TempDir dir;
};

TEST_F(KnownHosts, FingerprintIsTheOpenSshForm) {
  EXPECT_EQ(fingerprint_text(key_of(kEd)), "SHA256:y71EYWFKwUcirRY5DwMsTJzBjFLsu/rtp/yWCSOVRUQ");
  EXPECT_EQ(key_of(kEd).algorithm, "ssh-ed25519");
  // Parsing and printing must give back the same text, including the base64 padding of the longer
  // key.
  EXPECT_EQ(openssh_text(key_of(kEc)), kEc);
}

TEST_F(KnownHosts, MatchesPlainAndHashedNamesOfOneHostAndPortOnly) {
  // The "[alpha]:22" and "ALPHA" lines are there to be passed over: port 22 is looked up by the
  // bare name, and case counts. The one line with a trailing comment and a carriage return must
  // still give a clean key.
  write("# comment\n  # indented comment\n\nalpha " + kEd + "\n[alpha]:22 " + kEc + "\n[alpha]:2222 " + kEc +
        " trailing comment\r\nALPHA " + kEc + "\nbeta,alpha " + kEc + "\n" + kHashAlpha2222 + " " + kEd + "\n  alpha " +
        kEc + "\nalpha\t" + kEc + "\n");
  struct Case {
    // `keys` lists the expected matches in file order, with repeated keys kept, so the four hits
    // for alpha on port 22 include the same key three times.
    std::string host;
    std::uint16_t port;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"alpha", 22, {kEd, kEc, kEc, kEc}},  // the plain line, the comma list, leading blanks, a tab
      {"alpha", 2222, {kEc, kEd}},          // CRLF line, then the hashed one
      {"Alpha", 22, {}},                    // letter case counts
      {"beta", 22, {kEc}},
      {"gamma", 22, {}},
  };
  for (const auto& c : cases) {
    auto keys = lookup(c.host, c.port);
    ASSERT_TRUE(keys) << keys.error().full_text();
    std::vector<std::string> texts;
    for (const auto& k : *keys) texts.push_back(openssh_text(k));
    EXPECT_EQ(texts, c.keys) << c.host << ":" << c.port;
  }
  write(kHashAlpha + " " + kEd + "\n");
  EXPECT_EQ(lookup("alpha", 22)->size(), 1u);
  EXPECT_EQ(lookup("alpha", 2222)->size(), 0u);
}

TEST_F(KnownHosts, DamageIsFoundAnywhereAndBadKeysOfTheWantedHost) {
  using K = KnownHostsError::Kind;
  // A case without a kind must be read without error. The corrupt ones have a missing key field, a
  // marker that shifts the fields, and text that isn't base64. In the last case the wanted host
  // comes first and is fine, yet the damaged line after it must still fail the lookup.
  const std::vector<std::pair<std::string, std::optional<K>>> cases = {
      {"other ssh-ed25519\n", K::Corrupt},          {"@cert-authority *.example " + kEd + "\n", K::Corrupt},
      {"other ssh-ed25519 AAAA!!!!\n", K::Corrupt}, {"other  " + kEd + "\n", std::nullopt},
      {"alpha " + kEd + "\nother\n", K::Corrupt},
  };
  for (const auto& [text, expected] : cases) {
    write(text);
    auto r = lookup("alpha", 22);
    if (!expected) {
      EXPECT_TRUE(r) << text;
      continue;
    }
    ASSERT_FALSE(r) << text;
    const auto* const error = r.error().get<KnownHostsError>();
    ASSERT_NE(error, nullptr) << r.error().full_text();
    EXPECT_EQ(error->kind, *expected) << text;
  }
  write("alpha " + kEd + "\n\xff\xfe\n");
  auto r = lookup("alpha", 22);
  ASSERT_FALSE(r);
  // Text that isn't UTF-8 counts as a failed read with a cause attached, not as a corrupt line.
  EXPECT_EQ(r.error().get<KnownHostsError>()->kind, K::ReadFailed);
  EXPECT_NE(r.error().cause(), nullptr);
  EXPECT_TRUE(lookup_known_hosts("alpha", 22, dir.path() / "none")->empty());
}

// What is not a regular file is refused at once instead of read without end.
TEST_F(KnownHosts, OnlyARegularFileOfSaneSizeIsRead) {
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "folder");
  for (const char* target : {"/dev/zero", "fifo", "folder"}) {
    SCOPED_TRACE(target);
    // On the first pass there is nothing to remove, which isn't an error. Later it takes away the
    // link and not its target. The relative targets are resolved from the folder that holds the
    // link.
    std::filesystem::remove(dir.path() / "known_hosts");
    std::filesystem::create_symlink(target, dir.path() / "known_hosts");
    auto r = lookup("alpha", 22);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().get<KnownHostsError>()->kind, KnownHostsError::Kind::ReadFailed);
    EXPECT_EQ(r.error().full_text(), "couldn't read the known hosts file " + (dir.path() / "known_hosts").string() +
                                         ": " + (dir.path() / "known_hosts").string() + ": not a regular file");
    EXPECT_FALSE(remove_known_host_lines("alpha", 22, dir.path() / "known_hosts"));
  }
  std::filesystem::remove(dir.path() / "known_hosts");
  // The filler is a valid comment line and the key line is good, so the size alone can make this
  // fail: 16 MiB of filler plus the key line is just over the limit.
  write("alpha " + kEd + "\n" + std::string(16 * 1024 * 1024, '#') + "\n");
  auto r = lookup("alpha", 22);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().get<KnownHostsError>()->kind, KnownHostsError::Kind::ReadFailed);
}

// Fields are split as OpenSSH splits them, the same way by the damage check, the lookup
// and the removal: a line the check lets through names its host.
TEST_F(KnownHosts, FieldsAreRunsOfSpacesAndTabsEverywhere) {
  // `substr(12)` cuts off "ssh-ed25519 ", the 11-letter name and its blank, so that other gaps can
  // be put between the fields.
  for (const std::string& line : {"alpha\t" + kEd, " alpha " + kEd, "\t alpha \t" + kEd + " \tcomment",
                                  "alpha  ssh-ed25519   " + kEd.substr(12), "alpha\t\t" + kEd + "\r"}) {
    SCOPED_TRACE(line);
    // A comment and another host stand before the tested line, and the removal must leave both
    // exactly as they were.
    write("# first\nbeta " + kEc + "\n" + line + "\n");
    auto keys = lookup("alpha", 22);
    ASSERT_TRUE(keys) << keys.error().full_text();
    ASSERT_EQ(keys->size(), 1u);
    EXPECT_EQ(openssh_text(keys->at(0)), kEd);
    ASSERT_TRUE(remove_known_host_lines("alpha", 22, dir.path() / "known_hosts"));
    EXPECT_EQ(read(), "# first\nbeta " + kEc + "\n");
  }
}

TEST_F(KnownHosts, AppendStartsOnAFreshLineAndCreatesFolders) {
  auto nested = dir.path() / "a" / "b" / "known_hosts";
  ASSERT_TRUE(append_known_host("192.0.2.10", 22, key_of(kEd), nested));
  std::ifstream in(nested);
  // The leading line feed is expected: an empty file has no last byte to look at, so the new line
  // gets one in front.
  EXPECT_EQ(base::read_rest(in), "\n192.0.2.10 " + kEd + "\n");

  // Without a line feed here, the appended entry would become part of the comment after x's key.
  // The second append finds the file already ending in one and adds none.
  write("x " + kEc);  // no line feed at the end
  ASSERT_TRUE(append_known_host("192.0.2.10", 2222, key_of(kEd), dir.path() / "known_hosts"));
  EXPECT_EQ(read(), "x " + kEc + "\n[192.0.2.10]:2222 " + kEd + "\n");
  ASSERT_TRUE(append_known_host("h", 22, key_of(kEc), dir.path() / "known_hosts"));
  EXPECT_EQ(read(), "x " + kEc + "\n[192.0.2.10]:2222 " + kEd + "\nh " + kEc + "\n");
}

TEST_F(KnownHosts, AHostTextThatWouldBreakTheLineIsNeverWritten) {
  write("");
  // Each text would change the meaning of the line: "a\nevil " would begin a second line, "a,b"
  // would name two hosts, "|1|x" would read as a hashed name, and the empty one would name no
  // host.
  for (const char* host : {"a b", "a\tb", "a\nevil ", "a,b", "a#b", "|1|x", "", "a\x7f", "*", "a?b", "!a"}) {
    auto r = append_known_host(host, 22, key_of(kEd), dir.path() / "known_hosts");
    ASSERT_FALSE(r) << host;
    EXPECT_EQ(r.error(), EINVAL);
  }
  EXPECT_EQ(read(), "");
  EXPECT_TRUE(is_writable_host("[::1]"));
  EXPECT_TRUE(is_writable_host("host-01.example"));
}

TEST_F(KnownHosts, RemovalDropsEveryEntryOfTheHostPlainOrHashedAndKeepsTheRest) {
  write("# keep me\r\n\r\n192.0.2.10 " + kEd + "\nalias,[192.0.2.10]:2222 " + kEc + "\n[192.0.2.10]:2222 " + kEd +
        "\r\n[192.0.2.10]:22 " + kEc + "\n192.0.2.100 " + kEc + "\n" + kHashAlpha2222 + " " + kEd + "\n");
  ASSERT_TRUE(remove_known_host_lines("192.0.2.10", 2222, dir.path() / "known_hosts"));
  EXPECT_EQ(read(), "# keep me\n\n192.0.2.10 " + kEd + "\n[192.0.2.10]:22 " + kEc + "\n192.0.2.100 " + kEc + "\n" +
                        kHashAlpha2222 + " " + kEd + "\n");
  ASSERT_TRUE(remove_known_host_lines("alpha", 2222, dir.path() / "known_hosts"));
  EXPECT_EQ(read().find("|1|"), std::string::npos);
  // The rename must have used up the temporary file.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "known_hosts.tmp"));
  EXPECT_FALSE(remove_known_host_lines("a", 22, dir.path() / "missing"));
}

TEST_F(KnownHosts, OneLockPerPathWhateverItsSpelling) {
  auto a = known_hosts_lock(dir.path() / "kh");
  // The doubled slash is a different spelling of the same path and must lead to the same mutex.
  auto b = known_hosts_lock(std::filesystem::path(dir.path().string() + "//kh"));
  auto c = known_hosts_lock(dir.path() / "other");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
}

}  // namespace
}  // namespace korvane::ssh
