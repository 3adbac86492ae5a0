/*
 * Pins down the path and name rules and the reading of owner and group from long names. Most tests
 * walk a table of inputs and stream the failing one into the message. Error cases check the typed
 * error and its kind, not just that the call failed. No server or disk is needed, since the
 * functions under test only work on text.
 */
#include "ssh/sftp/remote_path.h"

#include <gtest/gtest.h>

#include "ssh/sftp/operations.h"

namespace korvane::ssh::sftp {
namespace {

// Covers slashes at the seam, the names that can't be one component, and which error kind each
// refusal carries.
TEST(RemotePath, Join) {
  struct Case {
    const char* folder;
    // A std::string, unlike the folder, because one case holds a NUL that a C string would end at.
    std::string name;
    std::optional<std::string> joined;
    // Each refused row is about its name, so none sets this; the refused folder is tested after
    // the loop.
    SftpError::Kind error = SftpError::Kind::FileNameInvalid;
  };
  const Case cases[] = {
      {"/", "a", "/a"},
      {"", "a", "/a"},
      {"/home//", "a", "/home/a"},
      {"/x", "..", std::nullopt},
      {"/x", ".", std::nullopt},
      {"/x", "a/b", std::nullopt},
      {"/x", "", std::nullopt},
      {"/x", std::string("a\0b", 3), std::nullopt},
      {"", "a", "/a"},
  };
  // `joined` picks the branch: a value means the join must succeed with it, nullopt that it must
  // fail.
  for (const auto& c : cases) {
    auto r = join_remote_path(c.folder, c.name);
    if (c.joined) {
      ASSERT_TRUE(r) << c.folder << " + " << c.name;
      EXPECT_EQ(*r, *c.joined);
    } else {
      ASSERT_FALSE(r) << c.folder << " + " << c.name;
      const auto* const error = r.error().get<SftpError>();
      // ASSERT rather than EXPECT: the lines below read through this pointer.
      ASSERT_NE(error, nullptr) << r.error().full_text();
      EXPECT_EQ(error->kind, c.error);
      EXPECT_EQ(error->name, c.name);
    }
  }
  // The length of 3 keeps the NUL in the folder. It stands outside the table, whose folders are C
  // strings.
  auto nul_folder = join_remote_path(std::string("/a\0", 3), "b");
  ASSERT_FALSE(nul_folder);
  const auto* const nul_error = nul_folder.error().get<SftpError>();
  ASSERT_NE(nul_error, nullptr) << nul_folder.error().full_text();
  EXPECT_EQ(nul_error->kind, SftpError::Kind::RemotePathInvalid);
}

TEST(RemotePath, ParentNameAndSplit) {
  // A bare name has the root as its parent, and so has the root itself.
  for (auto p : {"a", "/a", "/", ""}) EXPECT_EQ(remote_parent(p), "/") << p;
  // Only the last slash is cut, so a doubled one leaves its first half behind.
  EXPECT_EQ(remote_parent("a//b"), "a/");
  EXPECT_EQ(remote_parent("/a/b/"), "/a");
  EXPECT_EQ(remote_file_name("/a/b/"), "b");
  EXPECT_EQ(remote_file_name("b"), "b");
  // An empty name is how split_remote_path knows that nothing can be split off.
  EXPECT_EQ(remote_file_name("/"), "");
  EXPECT_EQ(remote_file_name(""), "");
  EXPECT_EQ(split_remote_path("/", false), (std::pair<std::string, std::optional<std::string>>{"/", std::nullopt}));
  EXPECT_EQ(split_remote_path("x", false), (std::pair<std::string, std::optional<std::string>>{"/", "x"}));
  // With `whole` set even a path that has a name stays in one piece.
  EXPECT_EQ(split_remote_path("/a/b", true),
            (std::pair<std::string, std::optional<std::string>>{"/a/b", std::nullopt}));
}

TEST(RemotePath, RemotePathsRefuseEmptyAndNul) {
  EXPECT_FALSE(make_remote_path(""));
  // Given without its length, the literal would stop at the NUL and be the valid path "a".
  EXPECT_FALSE(make_remote_path(std::string("a\0", 2)));
  EXPECT_TRUE(make_remote_path("/x"));
}

TEST(LocalPath, SplitAndValidate) {
  EXPECT_EQ(split_local_path("/dl/a.iso", false).second, "a.iso");
  EXPECT_EQ(split_local_path("/dl/a.iso", false).first, "/dl");
  // The trailing slash is passed over, so the last folder gives the name instead of an empty one.
  EXPECT_EQ(split_local_path("/dl/sub/", false).second, "sub");
  EXPECT_FALSE(split_local_path("/", false).second);
  // "..", though the last component, isn't a name a transfer could use.
  EXPECT_FALSE(split_local_path("/a/..", false).second);
  EXPECT_FALSE(split_local_path("/dl/a", true).second);
  // These must report NameInvalid. The last holds a NUL, which is a control character too, so the
  // row also fixes which check runs first.
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)}) {
    auto r = validate_local_name(bad);
    ASSERT_FALSE(r) << bad;
    const auto* const error = r.error().get<DownloadError>();
    ASSERT_NE(error, nullptr) << r.error().full_text();
    EXPECT_EQ(error->kind, DownloadError::Kind::NameInvalid);
  }
  // Control characters would act in a terminal or a script that meets the name.
  for (const char* bad : {"tab\there", "new\nline", "\x1b[31mred", "del\x7f", "csi\xc2\x9b"}) {
    auto r = validate_local_name(bad);
    ASSERT_FALSE(r) << bad;
    const auto* const error = r.error().get<DownloadError>();
    ASSERT_NE(error, nullptr) << r.error().full_text();
    // "csi" ends in C2 9B, a C1 control in UTF-8. The good names below hold C2 A0, which has the
    // same first byte but is no control.
    EXPECT_EQ(error->kind, DownloadError::Kind::NameHasControl);
  }
  // This system takes what another would refuse.
  for (std::string good : {"a:b", "end.", "end ", "CON", "a\\b", "what?", "caf\xc3\xa9", "nbsp\xc2\xa0"})
    EXPECT_TRUE(validate_local_name(good)) << good;
}

TEST(LocalPath, ControlCharactersShowEscaped) {
  // The "csi" literal is split before "2J" because a hex escape takes every hex digit after it,
  // and "\x9b2" would be one escape too large for a char.
  const std::vector<std::pair<std::string, std::string>> cases{{"plain", "plain"},
                                                               {"\x1b[31mred", "\\x1b[31mred"},
                                                               {"a\nb", "a\\x0ab"},
                                                               {"del\x7f", "del\\x7f"},
                                                               {"csi\xc2\x9b"
                                                                "2J",
                                                                "csi\\u009b2J"},
                                                               {"caf\xc3\xa9", "caf\xc3\xa9"},
                                                               {"back\\slash", "back\\slash"}};
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(escaped_name(name), shown) << name;
    // Escaping changes a text only when it holds a control character, so this keeps the two
    // functions in agreement about which characters count.
    EXPECT_EQ(has_control_char(name), name != shown) << name;
  }
  // The texts of a refused name show it escaped.
  auto refused = validate_local_name("\x1b]0;title\x07");
  ASSERT_FALSE(refused);
  // The error keeps the raw name; the escaping happens when its text is made.
  EXPECT_EQ(refused.error().text(), "\\x1b]0;title\\x07 holds control characters");
}

// Checks which lines pass as "ls -l" output, going by the first five words alone.
TEST(Longname, OwnerAndGroup) {
  using P = std::optional<std::pair<std::string, std::string>>;
  struct Case {
    const char* line;
    P expected;
  };
  // Ten characters of rights are checked, so a "+" or "." after them passes. U+3000 parts words
  // like a space, and "+7" is a number. The device row fails on its fifth word, "4,", and the
  // 20-digit size fails because it doesn't fit 64 bits.
  const Case cases[] = {
      {"-rw-r--r--    1 alice    staff        1234 Jan  1 12:00 notes.txt", P({"alice", "staff"})},
      {"drwxr-xr-x    2 0        0            4096 Jan  1 12:00 d", P({"0", "0"})},
      {"-rw-r--r--+   1 a b 5 Jan 1 x", P({"a", "b"})},
      {"-rw-r--r--.   1 a b 5 Jan 1 x", P({"a", "b"})},
      {"  lrwxrwxrwx\t1 a\u3000b +7 Jan 1 x", P({"a", "b"})},
      {"crw-rw----    1 root     tty        4,  1 Jan  1 12:00 tty1", std::nullopt},
      {"-rw-r--r-    1 a b 5 Jan 1 x", std::nullopt},
      {"xrw-r--r--    1 a b 5 Jan 1 x", std::nullopt},
      {"-rw-r--r-q    1 a b 5 Jan 1 x", std::nullopt},
      {"-rw-r--r--    x a b 5 Jan 1 x", std::nullopt},
      {"-rw-r--r--    1 a b", std::nullopt},
      {"-rw-r--r-- 1 a b 99999999999999999999 x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_longname(c.line), c.expected) << c.line;
}

}  // namespace
}  // namespace korvane::ssh::sftp
