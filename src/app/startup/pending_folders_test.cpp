#include "app/startup/pending_folders.h"

#include <gtest/gtest.h>

#include <QUrl>

#include "testsupport/temp_dir.h"

namespace korvane::startup {
namespace {
namespace fs = std::filesystem;

QString file_url(const fs::path& p) {
  return QUrl::fromLocalFile(QString::fromStdString(p.string())).toString();
}

TEST(PendingFolders, KeepOnlyExistingFoldersInOrder) {
  testsupport::TempDir t;
  fs::create_directories(t.path() / "a");
  fs::create_directories(t.path() / "b");
  fs::create_directories(t.path() / "c");
  t.write("file.txt", "x");
  fs::create_directory_symlink(t.path() / "a", t.path() / "link-to-a");
  fs::create_symlink(t.path() / "gone", t.path() / "dangling");

  queue_folders_to_open({file_url(t.path() / "file.txt"), file_url(t.path() / "missing"), "ssh://srv/home",
                         "not a url at all %%", file_url(t.path() / "dangling")});
  EXPECT_TRUE(take_pending_folders().empty());

  queue_folders_to_open(
      {file_url(t.path() / "c"), file_url(t.path() / "a"), file_url(t.path() / "link-to-a"), file_url(t.path() / "b")});
  EXPECT_EQ(take_pending_folders(),
            (std::vector<fs::path>{t.path() / "c", t.path() / "a", t.path() / "link-to-a", t.path() / "b"}));
  EXPECT_TRUE(take_pending_folders().empty());
}

}  // namespace
}  // namespace korvane::startup
