/*
 * Feeds recorded-style probe outputs to the detector and checks the name, the kind and the stage
 * it is left in. No command is run: append_capped stands in for the server's output.
 */
#include "ssh/exec/os_detect.h"

#include <gtest/gtest.h>

namespace korvane::ssh {
namespace {

using K = OsDetection::Kind;

TEST(OsDetection, TheUnameAnswerAndOsRelease) {
  // Covers CRLF, nested quotes, ID after ID_LIKE, and a capitalised ID that matches nothing and
  // falls back to "linux".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Linux\nNAME=Ubuntu\nID=ubuntu\nID_LIKE=debian\n", "ubuntu"},
      {"Linux\r\nID=\"linuxmint\"\r\nID_LIKE=\"ubuntu debian\"\r\n", "ubuntu"},
      {"Linux\nID_LIKE=debian\nID=raspbian\n", "raspbian"},
      {"Linux\n", "linux"},
      {"Linux\nID=Ubuntu\n", "linux"},
      {"Linux\nID='\"fedora\"'\n", "fedora"},
      {"Linux\nID=opensuse-leap\n", "suse"},
      {"\n\n  Darwin  \n", "macos"},
      {"FreeBSD\n", "freebsd"},
  };
  for (const auto& [output, name] : cases) {
    OsDetector d;
    append_capped(d, output);
    auto r = detect_remote_os(d);
    EXPECT_EQ(r.kind, K::Found) << output;
    EXPECT_EQ(r.name, name) << output;
    EXPECT_EQ(d.stage, 2);
    EXPECT_TRUE(d.output.empty());
  }
}

TEST(OsDetection, TheWindowsVersionLineIsTheSecondStage) {
  OsDetector d;
  EXPECT_EQ(os_probe_command(d), "uname -s; cat /etc/os-release 2>/dev/null");
  append_capped(d, "'uname' is not recognized\r\n");
  EXPECT_EQ(detect_remote_os(d).kind, K::Next);
  EXPECT_EQ(os_probe_command(d), "cmd.exe /d /c ver");
  // The refused lines lack the bracket, end in a dot, or have a last word that is no dotted
  // number. In the final case a bad line must not stop the search.
  const std::vector<std::pair<std::string, K>> cases = {
      {"\r\nMicrosoft Windows [Version 10.0.22631.4460]\r\n", K::Found},
      {"Microsoft Windows [Version 10.0.22631.4460\r\n", K::Unrecognised},
      {"Microsoft Windows [Version 10.0.]\r\n", K::Unrecognised},
      {"Microsoft Windows [Version 10.0a]\r\n", K::Unrecognised},
      {"Microsoft Windows [Version 10.0 beta]\r\n", K::Unrecognised},
      {"Microsoft Windows [bad]\nMicrosoft Windows [Version 6.1.7601]\n", K::Found},
  };
  for (const auto& [output, kind] : cases) {
    // Starts at the second stage, so no first probe is needed.
    OsDetector w{{}, 1};
    append_capped(w, output);
    auto r = detect_remote_os(w);
    EXPECT_EQ(r.kind, kind) << output;
    EXPECT_EQ(w.stage, 2);
  }
  OsDetector done{{}, 2};
  EXPECT_EQ(detect_remote_os(done).kind, K::Unrecognised);
}

TEST(OsDetection, OnlyTheFirst8192BytesAreKept) {
  OsDetector d;
  append_capped(d, std::string(8000, 'x'));
  // Only 192 of these 500 bytes fit after the first 8000; the next append is dropped whole.
  append_capped(d, std::string(500, 'y'));
  append_capped(d, "Linux");
  EXPECT_EQ(d.output.size(), 8192u);
  EXPECT_EQ(d.output.back(), 'y');
}

}  // namespace
}  // namespace korvane::ssh
