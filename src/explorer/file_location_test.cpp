/*
 * Pins the path and name rules with tables of cases: which local paths count as one file, what a
 * name previews and opens as, what counts as code, and what a local copy is called. No file is
 * created or read, since these functions only look at text.
 */
#include "explorer/file_location.h"

#include <gtest/gtest.h>

namespace korvane::explorer {
namespace {

TEST(FileLocation, LocalPathsFoldOnlyRepeatedSlashesAndDots) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The last three rows must stay different: case, ".." and a missing leading slash are not folded
  // away.
  const Case cases[] = {
      {"/home/u/notes.txt", "/home/u/notes.txt", true},       {"/home//u///notes.txt", "/home/u/notes.txt", true},
      {"/home/./u/./notes.txt", "/home/u/notes.txt", true},   {"/home/u/Notes.txt", "/home/u/notes.txt", false},
      {"/home/u/../u/notes.txt", "/home/u/notes.txt", false}, {"home/u", "/home/u", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(same_file({false, c.a}, {false, c.b}), c.same);
  }
  // Remote paths are the server's: byte for byte.
  EXPECT_FALSE(same_file({true, "/srv//a"}, {true, "/srv/a"}));
  // The same text on different sides is never the same file.
  EXPECT_FALSE(same_file({true, "/srv/a"}, {false, "/srv/a"}));
}

TEST(FileLocation, NamesAndPurposesComeFromTheExtension) {
  EXPECT_EQ(location_name({true, "/etc/nginx/nginx.conf"}), "nginx.conf");
  EXPECT_EQ(location_name({true, "/srv/dir/"}), "dir");
  EXPECT_EQ(location_name({true, "/"}), "/");
  struct Case {
    const char* name;
    // No value means that the name gives no preview.
    std::optional<OpenPurpose::Kind> preview;
    OpenPurpose::Kind activation;
  };
  using P = OpenPurpose::Kind;
  // "logo.svg" and the Markdown names have a preview yet activate as Open, and "archive.tar.gz" is
  // judged by "gz" alone.
  const Case cases[] = {
      {"Photo.JPG", P::Image, P::Image},         {".png", P::Image, P::Image},
      {"logo.svg", P::Image, P::Open},           {"Notes.MD", P::Markdown, P::Open},
      {"readme.markdown", P::Markdown, P::Open}, {"archive.tar.gz", std::nullopt, P::Open},
      {"name.", std::nullopt, P::Open},          {"Makefile", std::nullopt, P::Open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto preview = preview_purpose(c.name);
    EXPECT_EQ(preview ? std::optional(preview->kind) : std::nullopt, c.preview);
    EXPECT_EQ(activation_purpose(c.name).kind, c.activation);
  }
  EXPECT_EQ(preview_purpose("photo.Jpeg")->format, ImageFormat::Jpeg);
}

TEST(FileLocation, CodeNeverGoesToTheDefaultProgramAndCopiesGetSafeNames) {
  // "libssl.so.3" has the extension "3", so only the search for ".so." finds it; the mixed-case
  // names need the folding.
  for (const char* code : {"setup.EXE", "libssl.so.3", "run.sh", "app.desktop", "Tool.AppImage", "lib.jar", "x.dll"})
    EXPECT_TRUE(runs_code(code)) << code;
  // "data" and "tool" have no extension, which leaves the decision to the first bytes.
  EXPECT_TRUE(runs_code("data",
                        "\x7f"
                        "ELF\x02"));
  EXPECT_TRUE(runs_code("tool", "#!/bin/sh\n"));
  for (const char* plain : {"notes.txt", "photo.png", "report.pdf", "Makefile"})
    EXPECT_FALSE(runs_code(plain)) << plain;
  // Names that cannot serve as a file name become "file", while a trailing slash only falls away.
  EXPECT_EQ(safe_copy_name(""), "file");
  EXPECT_EQ(safe_copy_name("."), "file");
  EXPECT_EQ(safe_copy_name(".."), "file");
  EXPECT_EQ(safe_copy_name("/srv/a/"), "a");
  EXPECT_EQ(safe_copy_name("notes.txt"), "notes.txt");
}

}  // namespace
}  // namespace korvane::explorer
