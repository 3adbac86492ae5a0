// The editor's local open and save through the real local table.

#include "sftp/local_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/temp_dir.h"

namespace korvane::sftp {
namespace {

using ssh::sftp::SaveError;
using ssh::sftp::TextOpenError;

TEST(LocalText, OpensInItsFormAndSavesItBack) {
  testsupport::TempDir dir;
  LinuxFileSystem files;
  // EF BB BF is the UTF-8 byte-order mark. It and the CR LF line ends leave the text on opening
  // and are remembered in `format`.
  const auto path = dir.write("crlf.txt", "\xEF\xBB\xBFone\r\ntwo\r\n");
  auto opened = decode_text_file(path, files);
  ASSERT_TRUE(opened) << opened.error().text;
  EXPECT_EQ(opened->text, "one\ntwo\n");
  EXPECT_TRUE(opened->format.bom);
  EXPECT_TRUE(opened->format.crlf);
  // The added line ends in a plain `\n`, as the text does in memory; encoding applies the
  // remembered form.
  auto bytes = ssh::sftp::encode_for_save(opened->text + "three\n", opened->format);
  ASSERT_TRUE(bytes);
  auto saved = save_local_text(path, *bytes, opened->stamp, files);
  ASSERT_TRUE(saved) << saved.error().text;
  auto again = decode_text_file(path, files);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text, "one\ntwo\nthree\n");
  // The stamp returned by a save equals the one a fresh read gives, so it can serve as `expected`
  // for the next save.
  EXPECT_EQ(again->stamp, *saved);
  // The old stamp no longer fits: nothing is written.
  auto stale = save_local_text(path, *bytes, opened->stamp, files);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind, SaveError::Kind::Changed);
}

TEST(LocalText, RefusalsComeInTheirKinds) {
  testsupport::TempDir dir;
  LinuxFileSystem files;
  // The length is given because the literal alone would end at its zero byte and leave just `a`,
  // which is ordinary text.
  const auto binary = dir.write("bin", std::string("a\0b", 3));
  // One byte over the limit is the smallest size that must be refused.
  const auto big = dir.write("big", std::string(ssh::sftp::kEditorLimit + 1, 'x'));
  std::filesystem::create_directory(dir.path() / "folder");
  struct Case {
    std::filesystem::path path;
    TextOpenError::Kind kind;
  };
  for (const auto& c : std::vector<Case>{{binary, TextOpenError::Kind::NotText},
                                         {big, TextOpenError::Kind::TooLarge},
                                         {dir.path() / "folder", TextOpenError::Kind::NotFile},
                                         {dir.path() / "missing", TextOpenError::Kind::Failed}}) {
    auto r = decode_text_file(c.path, files);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().kind, c.kind) << c.path;
    if (c.kind == TextOpenError::Kind::TooLarge) {
      EXPECT_EQ(r.error().size, ssh::sftp::kEditorLimit + 1);
    }
    // A missing file has no kind of its own, so its text is all that explains the failure.
    if (c.kind == TextOpenError::Kind::Failed) {
      EXPECT_FALSE(r.error().text.empty());
    }
  }
}

}  // namespace
}  // namespace korvane::sftp
