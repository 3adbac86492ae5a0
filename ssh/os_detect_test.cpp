/*
 * Drives an OsDetector without a server: canned probe output goes in through append_capped, and
 * detect_remote_os has to give the right kind, name and next stage. Further tests cover the output
 * cap, the command of each stage and the two text helpers.
 */
#include "ssh/os_detect.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::ssh {
namespace {

// The stage is set by hand, so a second-stage row needs no first probe; found stays empty unless
// kind is Found.
struct Case {
  const char* name;
  std::uint8_t stage;
  std::string output;
  OsDetection::Kind kind;
  std::string found;
  std::uint8_t next_stage;
};

TEST(OsDetect, ReadsTheProbesOutput) {
  using K = OsDetection::Kind;
  // In the ID_LIKE rows, linuxmint isn't in the table, so ubuntu, the first known word of ID_LIKE,
  // is taken; foo is passed over in the same way and fedora then blocks arch.
  const std::vector<Case> cases = {
      {"ID wins over ID_LIKE", 0, "Linux\nNAME=x\nID=ubuntu\nID_LIKE=debian\n", K::Found, "ubuntu", 2},
      {"first known word of ID_LIKE", 0, "Linux\nID=\"linuxmint\"\nID_LIKE=\"ubuntu debian\"\n", K::Found, "ubuntu", 2},
      {"ID after ID_LIKE still wins", 0, "Linux\nID_LIKE=debian\nID=raspbian\n", K::Found, "raspbian", 2},
      {"later ID_LIKE lines are ignored", 0, "Linux\nID_LIKE=foo\nID_LIKE=fedora\nID_LIKE=arch\n", K::Found, "fedora",
       2},
      {"no os-release", 0, "Linux\n", K::Found, "linux", 2},
      {"the table is case-sensitive", 0, "Linux\nID=Ubuntu\n", K::Found, "linux", 2},
      {"quotes of both kinds go", 0, "Linux\nID='\"fedora\"'\n", K::Found, "fedora", 2},
      {"carriage returns and blanks", 0, "\r\n  Linux\r\nID=opensuse-leap\r\n", K::Found, "suse", 2},
      {"Darwin after empty lines", 0, "\n\n Darwin\n", K::Found, "macos", 2},
      {"FreeBSD", 0, "FreeBSD\n", K::Found, "freebsd", 2},
      {"uname is compared exactly", 0, "linux\nID=debian\n", K::Next, "", 1},
      {"empty output", 0, "", K::Next, "", 1},
      {"Windows version", 1, "\r\nMicrosoft Windows [Version 10.0.22631.4460]\r\n", K::Found, "windows", 2},
      {"no closing bracket", 1, "Microsoft Windows [Version 10.0.22631", K::Unrecognised, "", 2},
      {"empty version part", 1, "Microsoft Windows [Version 10.0.]", K::Unrecognised, "", 2},
      {"letters in the version", 1, "Microsoft Windows [Version 10.0a]", K::Unrecognised, "", 2},
      {"only the last word counts", 1, "Microsoft Windows [Version 10.0 beta]", K::Unrecognised, "", 2},
      {"a later line can match", 1, "Microsoft Windows [x]\nMicrosoft Windows [Version 6.1.7601]\n", K::Found,
       "windows", 2},
      {"unix output at stage 1", 1, "sh: cmd.exe: not found\n", K::Unrecognised, "", 2},
      {"finished", 2, "Linux\n", K::Unrecognised, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OsDetector d;
    d.stage = c.stage;
    append_capped(d, c.output);
    auto r = detect_remote_os(d);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.name, c.found);
    EXPECT_EQ(d.stage, c.next_stage);
    EXPECT_TRUE(d.output.empty());
  }
}

TEST(OsDetect, AnalysesOnlyTheFirst8192Bytes) {
  OsDetector d;
  append_capped(d, "Linux\n");
  // The first chunk is 6 bytes, so this one brings the buffer to exactly 8192. The ID line is then
  // dropped whole, and the answer is linux instead of debian.
  append_capped(d, std::string(kOsProbeOutputCap - 6, 'x'));
  append_capped(d, "\nID=debian\n");
  EXPECT_EQ(d.output.size(), kOsProbeOutputCap);
  EXPECT_EQ(detect_remote_os(d).name, "linux");
}

TEST(OsDetect, ProbesOfEachStage) {
  OsDetector d;
  EXPECT_EQ(os_probe_command(d), "uname -s; cat /etc/os-release 2>/dev/null");
  d.stage = 1;
  EXPECT_EQ(os_probe_command(d), "cmd.exe /d /c ver");
  d.stage = 2;
  EXPECT_FALSE(os_probe_command(d));
}

TEST(OsDetect, NamesAndQuotes) {
  EXPECT_EQ(match_os_name("redhat"), "rhel");
  EXPECT_EQ(match_os_name("sled"), "suse");
  EXPECT_EQ(match_os_name("almalinux"), "almalinux");
  // linux is the fallback for an unknown distribution and windows comes from the version line, so
  // neither is a table entry.
  EXPECT_FALSE(match_os_name("linux"));
  EXPECT_FALSE(match_os_name("windows"));
  // The lookup doesn't trim, so a trailing blank alone prevents a match.
  EXPECT_FALSE(match_os_name("debian "));
  EXPECT_EQ(strip_quotes("  \"'a b'\"  "), "a b");
  EXPECT_EQ(strip_quotes("\"\""), "");
  EXPECT_EQ(strip_quotes("a\"b"), "a\"b");
}

}  // namespace
}  // namespace korvane::ssh
