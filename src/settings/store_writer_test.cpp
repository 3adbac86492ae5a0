/*
 * Drives a settings store against real files to check what its background writer leaves on disk
 * and which failures it tells. One test fills a tiny tmpfs so that saves fail and later makes
 * room; the other writes to a temporary folder and reads the result back. Posted notices need the
 * Qt event loop, which the tests pump by hand.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "i18n/i18n.h"
#include "settings/settings_file.h"
#include "settings/store.h"
#include "testsupport/temp_dir.h"
#include "settings/testing/wait_for_saves.h"

namespace korvane::settings {
namespace {

namespace fs = std::filesystem;

// A 64 KiB tmpfs filled to the last byte: every write below it fails with "No space left".
class FullDisk {
 public:
  // Mounting needs privileges; on failure mounted_ stays false and the test skips itself.
  FullDisk() {
    fs::create_directories(mount_point_);
    if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) return;
    mounted_ = true;
    std::ofstream filler(mount_point_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    // Flushing each block makes the stream fail as soon as the disk is full, which ends the loop.
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {}
  }
  ~FullDisk() {
    // Runs before dir_ is destroyed, so the temporary folder is no longer covered by the mount
    // when it is removed.
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  fs::path folder() const { return mount_point_; }
  void free_space() { fs::remove(mount_point_ / "filler"); }

 private:
  testsupport::TempDir dir_;
  // Must stay below dir_, because its initializer reads dir_.path().
  fs::path mount_point_ = dir_.path() / "disk";
  bool mounted_ = false;
};

void run_ui_until(const std::function<bool()>& done) {
  // With a deadline, a notice that never comes fails the next expectation instead of hanging the
  // run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents();
}

TEST(SettingsWriter, FullDiskGivesOneNoticeForABurstAndKeepsTheChanges) {
  FullDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs CAP_SYS_ADMIN";
  // The notice text is compared below, so the language has to be fixed.
  i18n::set_locale("en");
  auto store = load_settings(disk.folder() / "settings.json").store;
  std::vector<QString> notices;
  store->on_save_failed([&](const SettingsSaveFailed& e) { notices.push_back(e.message); });
  for (int i = 0; i < 30; ++i)
    update_settings(*store, [i](AppSettings& s) { s.terminal_font.family = "Face " + std::to_string(i); });
  // Nothing has pumped the event loop yet, so a failure that has already happened is still waiting
  // there.
  EXPECT_TRUE(notices.empty()) << "a failure is told on the UI thread, after the change";
  settings::testing::wait_for_saves(*store);
  // The wait has reported the failure itself; the notice posted earlier now runs, finds nothing
  // unreported and must not add a second one.
  QCoreApplication::processEvents();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].startsWith(QString::fromUtf8("Couldn’t save the settings: "))) << notices[0].toStdString();
  EXPECT_EQ(settings_snapshot(*store)->terminal_font.family, "Face 29");
  EXPECT_FALSE(fs::exists(disk.folder() / "settings.json"));

  // A later change that fails is told again, through the event loop alone.
  update_settings(*store, [](AppSettings& s) { s.host_details = true; });
  run_ui_until([&] { return notices.size() == 2; });
  EXPECT_EQ(notices.size(), 2u);

  // Once there is room again the next change writes the whole record.
  disk.free_space();
  update_settings(*store, [](AppSettings& s) { s.compose_pane = true; });
  settings::testing::wait_for_saves(*store);
  EXPECT_EQ(notices.size(), 2u);
  auto on_disk = parse_settings(base::read_file(disk.folder() / "settings.json").value());
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->terminal_font.family, "Face 29");
  EXPECT_TRUE(on_disk->compose_pane);
  store.reset();
  i18n::set_locale("zh-CN");
}

TEST(SettingsWriter, AfterABurstTheFileHoldsTheNewestRecord) {
  testsupport::TempDir dir;
  const fs::path path = dir.path() / "settings.json";
  {
    auto store = load_settings(path).store;
    for (int i = 0; i < 200; ++i)
      update_settings(*store, [i](AppSettings& s) { s.terminal_font.family = "Face " + std::to_string(i); });
    settings::testing::wait_for_saves(*store);
    EXPECT_EQ(parse_settings(*base::read_file(path))->terminal_font.family, "Face 199");
    EXPECT_FALSE(fs::exists(fs::path(path).concat(".tmp")));

    // The last change before quitting is on disk once the store is gone.
    update_settings(*store, [](AppSettings& s) { s.terminal_font.family = "Last"; });
  }
  // The store went out of scope above, so this reads what its destruction left on disk.
  auto reread = load_settings(path);
  EXPECT_FALSE(reread.problem);
  EXPECT_EQ(reread.store->record().terminal_font.family, "Last");
}

}  // namespace
}  // namespace korvane::settings
