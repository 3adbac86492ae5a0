/*
 * Runs read_import_source end to end on files written to a fresh temporary folder per test. It
 * checks that sources reach a reader for their format, that a missing path is told apart from an
 * unreadable one, that an oversized file is refused whole and that a stop request yields no hosts.
 * Results are mostly compared as plain address lists, so order counts as well as content.
 */
#include "host/import/source_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/import/source.h"
#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

// Missing and Failed also come out as an empty list, so an empty result alone does not prove that
// the read succeeded.
std::vector<std::string> addresses(const ImportReadOutcome& outcome) {
  std::vector<std::string> out;
  if (const auto* found = std::get_if<ImportFound>(&outcome))
    for (const auto& c : found->candidates) out.push_back(c.address);
  return out;
}

TEST(ReadImportSource, HandsEachSourceToItsReader) {
  testsupport::TempDir dir;
  const auto ssh = dir.path() / ".ssh";
  // The text becomes little-endian UTF-16 behind its byte order mark: each ASCII character is
  // followed by a zero byte.
  std::string moba = "\xFF\xFE";
  for (const char c : std::string("[Bookmarks]\r\nm=#109#0%moba.example%22%git\r\nn=#109#0%n.example\r\n")) {
    moba.push_back(c);
    moba.push_back('\0');
  }
  struct Case {
    ImportSource source;
    std::filesystem::path path;
    std::vector<std::string> want;
  };
  // In the SSH config row github.com is dropped for its address and b for its user git, which
  // leaves a. The lone byte E9 is not valid UTF-8 and is expected back as U+FFFD. The SecureCrt
  // row uses the folder that the Xshell row has just created, whose one file is an .xsh session,
  // so it expects no host.
  const Case cases[] = {
      {ImportSource::SshConfig, dir.write(".ssh/config", "Host a\nHost github.com\nHost b\n User git\n"), {"a"}},
      {ImportSource::KnownHosts, dir.write(".ssh/known_hosts", "caf\xE9 k v\n|1|x|y k v\n"), {"caf\xEF\xBF\xBD"}},
      {ImportSource::Tabby,
       dir.write("tabby.yaml", "profiles: [{type: ssh, options: {host: t.example}}]\n"),
       {"t.example"}},
      {ImportSource::MobaXterm, dir.write("MobaXterm.ini", moba), {"n.example"}},
      {ImportSource::Xshell,
       dir.write("Sessions/one.xsh", "[CONNECTION]\nProtocol=SSH\nHost=x.example\n"),
       {"x.example"}},
      {ImportSource::SecureCrt, dir.path() / "Sessions", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(addresses(read_import_source(c.source, c.path, ssh)), c.want) << c.path;
  // The line starting with "|1|" holds a hashed name: it offers no address but must still be
  // counted.
  const auto known = read_import_source(ImportSource::KnownHosts, dir.path() / ".ssh/known_hosts", ssh);
  EXPECT_EQ(std::get<ImportFound>(known).hashed_skipped, 1u);
}

TEST(ReadImportSource, TellsMissingFromFailed) {
  testsupport::TempDir dir;
  const auto file = dir.write("config", "Host a\n");
  for (const auto source : {ImportSource::SshConfig, ImportSource::Xshell})
    EXPECT_TRUE(std::holds_alternative<ImportMissing>(read_import_source(source, dir.path() / "none", dir.path())));
  EXPECT_EQ(read_import_source(ImportSource::SshConfig, dir.path(), dir.path()),
            ImportReadOutcome(ImportFailed{std::strerror(EISDIR), false}));
  // The path runs through a regular file, which must count as Failed and not as Missing.
  EXPECT_TRUE(
      std::holds_alternative<ImportFailed>(read_import_source(ImportSource::KnownHosts, file / "x", dir.path())));
  const auto tabby = read_import_source(ImportSource::Tabby, dir.write("bad.yaml", "a: [\n"), dir.path());
  ASSERT_TRUE(std::holds_alternative<ImportFailed>(tabby));
  EXPECT_NE(std::get<ImportFailed>(tabby).error.find(" at byte "), std::string::npos);
}

// A config just over the cap whose 16 MiB mark falls inside a HostName: no host of it is
// offered, least of all one with the cut address; the failure says it is the size.
TEST(ReadImportSource, RefusesAFileOverTheCapRatherThanCutARecord) {
  testsupport::TempDir dir;
  std::string text;
  for (int i = 0; text.size() < kMaxImportFileBytes - 40; ++i)
    text += "Host filler-" + std::to_string(i) + "\n  HostName 10.1.2.3\n";
  // The loop has reached at least this length, so resize cuts and never pads. The 28 bytes added
  // next put the value 12 bytes before the cap; reading only up to the cap would yield
  // "production-d".
  text.resize(kMaxImportFileBytes - 40, '#');
  text += "\nHost cut-victim\n  HostName ";
  const std::size_t value_at = text.size();
  text += "production-database.example.com\n";
  ASSERT_LT(value_at, kMaxImportFileBytes);
  ASSERT_GT(text.size(), kMaxImportFileBytes);
  text += std::string((17u << 20) - text.size(), '\n');
  const auto config = dir.write(".ssh/config", text);

  const auto read = read_import_source(ImportSource::SshConfig, config, dir.path() / ".ssh");
  ASSERT_TRUE(std::holds_alternative<ImportFailed>(read)) << addresses(read).size() << " hosts offered";
  EXPECT_TRUE(std::get<ImportFailed>(read).too_large);

  // At the cap itself the file is read whole, to its last line.
  const std::string head = "Host first\n  HostName first.example\n#";
  const std::string tail = "\nHost last\n  HostName last.example\n";
  // The head ends in "#", so the filler only lengthens a comment line and the total is exactly the
  // cap.
  const std::string at_cap = head + std::string(kMaxImportFileBytes - head.size() - tail.size(), '#') + tail;
  const auto whole = read_import_source(ImportSource::SshConfig, dir.write(".ssh/config", at_cap), dir.path() / ".ssh");
  EXPECT_EQ(addresses(whole), (std::vector<std::string>{"first.example", "last.example"}));
}

TEST(ReadImportSource, AStoppedReadEndsEarly) {
  testsupport::TempDir dir;
  for (int i = 0; i < 50; ++i) dir.write(std::to_string(i) + ".xsh", "[CONNECTION]\nProtocol=SSH\nHost=h\n");
  std::stop_source stop;
  // Stopped before the read begins, so not even the first of the fifty sessions may be offered.
  stop.request_stop();
  EXPECT_TRUE(addresses(read_import_source(ImportSource::Xshell, dir.path(), dir.path(), stop.get_token())).empty());
}

}  // namespace
}  // namespace korvane::host
