// The install kinds and the installers: zip packages made by Python's zipfile, a portable
// root swapped and rolled back, an AppImage made from /bin/true, and a relaunched copy
// that records the session it was started in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "update/appimage_installer.h"
#include "update/portable_installer.h"
#include "update/staged_installer.h"
#include "update/testing/file_tree.h"
#include "update/testing/update_error_equal.h"
#include "update/testing/zip_test_package.h"

namespace korvane::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::mode_of;
using testing::read_all;
using testing::snapshot;

class InstallTest : public ::testing::Test {
 protected:
  fs::path make_zip(const json& entries, const std::string& name = "korvane.zip") const {
    const fs::path out = downloads() / name;
    fs::create_directories(downloads());
    testing::make_zip(out, entries);
    return out;
  }
  fs::path downloads() const { return dir_.path() / "updates" / "0.2.0"; }
  fs::path root() const { return dir_.path() / "root"; }
  static SemVer version() { return parse_semver("0.2.0").value(); }

  testsupport::TempDir dir_{"korvane-update-install"};
};

const json kProgram = {{"name", "korvane"}, {"data", "#!/bin/sh\necho new\n"}, {"mode", 0755}};

TEST_F(InstallTest, PortablePackagesAreUnpackedOrRefused) {
  const struct {
    const char* name;
    json entries;
    std::string error_key;  // empty: prepared
    std::string detail;     // in the error's text
  } cases[] = {
      {"a package with data and bin beside the program",
       json::array({kProgram,
                    {{"name", "lib/libk.so"}, {"data", "elf"}, {"mode", 0755}},
                    {{"name", "share/"}, {"mode", 0755}},
                    {{"name", "share/readme"}, {"data", "r"}, {"mode", 06777}},
                    {{"name", "data/settings.json"}, {"data", "{}"}},
                    {{"name", "BIN/tool"}, {"data", "x"}},
                    {{"name", ".hidden/x"}, {"data", "x"}}}),
       {},
       {}},
      {"a name that climbs out", json::array({kProgram, {{"name", "../evil"}, {"data", "x"}}}), "bad_package",
       "../evil"},
      {"an absolute name", json::array({kProgram, {{"name", "/abs"}, {"data", "x"}}}), "bad_package", "/abs"},
      {"a drive name", json::array({kProgram, {{"name", "C:x"}, {"data", "x"}}}), "bad_package", "C:x"},
      {"a symbolic link", json::array({kProgram, {{"name", "lib/link"}, {"data", "/etc/passwd"}, {"link", true}}}),
       "bad_package", "lib/link"},
      {"no program", json::array({{{"name", "lib/libk.so"}, {"data", "elf"}}}), "no_app", {}},
      {"a program that cannot run",
       json::array({{{"name", "korvane"}, {"data", "#!/bin/sh\n"}, {"mode", 0644}}}),
       "no_app",
       {}},
      {"an entry that inflates past its declared size",
       json::array({kProgram, {{"name", "lib/big"}, {"data", std::string(100000, 'z')}, {"declare", 100}}}),
       "bad_package",
       {}},
      {"declared sizes above 1 GiB",
       json::array({kProgram, {{"name", "lib/big"}, {"data", "z"}, {"declare", 1073741825}}}), "bad_package",
       update_text("update.feed.too_large")},
  };
  const PortableInstaller installer(root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path package = make_zip(c.entries);
    const fs::path unpacked = downloads() / "unpacked";
    fs::create_directories(unpacked / "stale");
    const auto prepared = installer.prepare(package, version());
    EXPECT_FALSE(fs::exists(unpacked / "stale"));
    if (c.error_key.empty()) {
      ASSERT_TRUE(prepared) << describe_update_error(prepared.error());
      EXPECT_EQ(prepared->path, unpacked);
      EXPECT_EQ(mode_of(unpacked / "korvane"), 0755u);
      EXPECT_EQ(mode_of(unpacked / "lib/libk.so"), 0755u);
      EXPECT_EQ(mode_of(unpacked / "share/readme"), 0755u) << "no set-id or sticky bits";
      EXPECT_EQ(read_all(unpacked / "lib/libk.so"), "elf");
      for (const char* skipped : {"data", "BIN", ".hidden"}) EXPECT_FALSE(fs::exists(unpacked / skipped)) << skipped;
    } else {
      ASSERT_FALSE(prepared);
      EXPECT_EQ(prepared.error().kind, UpdateError::Kind::Install);
      const std::string key = "update.install." + c.error_key;
      if (c.error_key == "bad_package") {
        const std::string head = update_text(key).substr(0, update_text(key).find("%{error}"));
        EXPECT_TRUE(prepared.error().reason.starts_with(head)) << prepared.error().reason;
      } else {
        EXPECT_EQ(prepared.error().reason, update_text(key));
      }
      EXPECT_NE(prepared.error().reason.find(c.detail), std::string::npos) << prepared.error().reason;
      EXPECT_FALSE(fs::exists(unpacked));
    }
  }
  std::ofstream(downloads() / "junk.zip") << "not a zip";
  const auto junk = installer.prepare(downloads() / "junk.zip", version());
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().kind, UpdateError::Kind::Install);
}

void make_old_root(const fs::path& root) {
  fs::create_directories(root / "lib");
  fs::create_directories(root / "data");
  std::ofstream(root / "korvane") << "#!/bin/sh\necho old\n";
  fs::permissions(root / "korvane", fs::perms(0755));
  std::ofstream(root / "lib" / "libk.so") << "old lib";
  std::ofstream(root / "data" / "settings.json") << "{\"kept\":true}";
  std::ofstream(root / ".keep") << "not old";
  std::ofstream(root / "x.old-y") << "not old either";
}

const json kNewPackage =
    json::array({kProgram, {{"name", "lib/libk.so"}, {"data", "new lib"}}, {{"name", "newfile"}, {"data", "n"}}});

TEST_F(InstallTest, PortableSwapAndItsCleanUp) {
  make_old_root(root());
  const PortableInstaller installer(root());
  const auto prepared = installer.prepare(make_zip(kNewPackage), version());
  ASSERT_TRUE(prepared) << describe_update_error(prepared.error());
  const auto outcome = installer.apply(*prepared, true);
  ASSERT_TRUE(outcome) << describe_update_error(outcome.error());
  ASSERT_TRUE(std::holds_alternative<Relaunch>(*outcome));
  EXPECT_EQ(std::get<Relaunch>(*outcome).program, root() / "korvane");
  EXPECT_EQ(testsupport::run({(root() / "korvane").string()}).output, "new\n");
  EXPECT_EQ(read_all(root() / "lib" / "libk.so"), "new lib");
  EXPECT_EQ(read_all(root() / "newfile"), "n");
  EXPECT_EQ(read_all(root() / "data" / "settings.json"), "{\"kept\":true}");
  EXPECT_FALSE(fs::exists(prepared->path));
  std::vector<std::string> old;
  for (const auto& e : fs::directory_iterator(root()))
    if (e.path().filename().string().find(".old-") != std::string::npos) old.push_back(e.path().filename());
  EXPECT_EQ(old.size(), 3u) << "korvane, lib and the untouched x.old-y";
  installer.clean_up();
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(root())) left.insert(e.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{".keep", "data", "korvane", "lib", "newfile", "x.old-y"}));
}

// The third rename fails, as a file in use or a full folder would make it.
class ThirdRenameFails final : public UpdateFiles {
 public:
  std::error_code rename(const fs::path& from, const fs::path& to) const override {
    if (++calls_ == 3) return {EIO, std::generic_category()};
    return UpdateFiles::rename(from, to);
  }
  mutable int calls_ = 0;
};

TEST_F(InstallTest, AFailedSwapPutsEveryFileBack) {
  make_old_root(root());
  const auto before = snapshot(root());
  const ThirdRenameFails files;
  const PortableInstaller installer(root(), files);
  const auto prepared = installer.prepare(make_zip(kNewPackage), version());
  ASSERT_TRUE(prepared);
  const auto outcome = installer.apply(*prepared, false);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, UpdateError::Kind::Install);
  EXPECT_NE(outcome.error().reason.find("(os error 5)"), std::string::npos) << outcome.error().reason;
  EXPECT_EQ(snapshot(root()), before);
  EXPECT_TRUE(fs::exists(prepared->path / "korvane")) << "the new files wait in the unpack folder";
}

// /bin/true with the AppImage magic written into its ELF padding: it still runs.
fs::path make_appimage(const fs::path& path, const std::string& tag) {
  fs::copy_file("/bin/true", path, fs::copy_options::overwrite_existing);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(8);
  f.write("AI\x02", 3);
  f.seekp(0, std::ios::end);
  f << tag;
  f.close();
  fs::permissions(path, fs::perms(0755));
  return path;
}

TEST_F(InstallTest, AppImageIsReplacedWhole) {
  fs::create_directories(root());
  const fs::path appimage = make_appimage(root() / "Korvane.AppImage", "old");
  fs::create_directories(downloads());
  const fs::path download = make_appimage(downloads() / "Korvane-0.2.0.AppImage", "new");
  std::ofstream(root() / ".Korvane.AppImage.new-0123") << "left by a failed apply";
  const AppImageInstaller installer(appimage);
  EXPECT_FALSE(installer.prepare(make_zip(kNewPackage), version())) << "not an AppImage";
  const auto prepared = installer.prepare(download, version());
  ASSERT_TRUE(prepared);
  {
    const ThirdRenameFails files;
    files.calls_ = 2;
    const AppImageInstaller failing(appimage, files);
    ASSERT_FALSE(failing.apply(*prepared, true));
    EXPECT_EQ(read_all(appimage).substr(read_all(appimage).size() - 3), "old");
  }
  const auto outcome = installer.apply(*prepared, true);
  ASSERT_TRUE(outcome) << describe_update_error(outcome.error());
  EXPECT_EQ(std::get<Relaunch>(*outcome).program, appimage);
  EXPECT_EQ(read_all(appimage), read_all(download));
  EXPECT_EQ(mode_of(appimage), 0755u);
  EXPECT_EQ(testsupport::run({appimage.string()}).exit_code, 0) << "the new AppImage starts";
  installer.clean_up();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"Korvane.AppImage"});
}

TEST_F(InstallTest, KindOfThisCopy) {
  fs::create_directories(root());
  const fs::path appimage = make_appimage(root() / "Korvane.AppImage", "");
  const auto writable = [](const fs::path&) { return true; };
  const auto read_only = [](const fs::path&) { return false; };
  using K = InstallKind::Kind;
  using R = UnsupportedReason::Kind;
  const struct {
    const char* name;
    InstallEnvironment env;
    K kind;
    R reason;
  } cases[] = {
      {"an AppImage", {appimage, is_appimage_file, writable, root()}, K::AppImage, {}},
      {"an AppImage in a read-only folder", {appimage, is_appimage_file, read_only, {}}, K::Other, R::ReadOnly},
      {"APPIMAGE names another program", {fs::path("/bin/true"), is_appimage_file, writable, root()}, K::Portable, {}},
      {"a read-only portable root", {{}, is_appimage_file, read_only, root()}, K::Other, R::ReadOnly},
      {"neither", {fs::path("/nonexistent"), is_appimage_file, writable, {}}, K::Other, R::NotInstalled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto kind = decide_install_kind(c.env);
    EXPECT_EQ(kind.kind, c.kind);
    if (c.kind == K::Other) {
      EXPECT_EQ(kind.reason.kind, c.reason);
      if (c.reason == R::ReadOnly) {
        EXPECT_EQ(kind.reason.folder, root());
      }
    }
  }
  EXPECT_EQ(describe_update_unsupported({R::NotInstalled, {}}), update_text("update.unsupported.not_appimage"));
  EXPECT_NE(describe_update_unsupported({R::ReadOnly, root()}).find(root().string()), std::string::npos);
  EXPECT_TRUE(folder_is_writable(root()));
  EXPECT_FALSE(folder_is_writable("/proc"));
  std::vector<std::string> probes;
  for (const auto& e : fs::directory_iterator(root())) probes.push_back(e.path().filename());
  EXPECT_EQ(probes, std::vector<std::string>{"Korvane.AppImage"}) << "the probe is gone";
  EXPECT_TRUE(update_platform_key(true).ends_with("-portable"));
  EXPECT_TRUE(update_platform_key(false).starts_with("linux-"));
  const UnsupportedInstaller refusing({R::NotInstalled, {}});
  EXPECT_EQ(refusing.prepare(appimage, version()).error(), install_error("update.install.not_possible"));
}

TEST_F(InstallTest, RelaunchStartsAfterwardsInASessionOfItsOwn) {
  fs::create_directories(root());
  const fs::path out = root() / "session";
  const fs::path program = root() / "korvane";
  std::ofstream(program) << "#!/bin/sh\n"
                         << "read -r stat < /proc/$$/stat\n"
                         << "set -- $stat\n"
                         << "echo \"$$ $6 ${APPIMAGE-none} ${KEEP-none} $(readlink /proc/$$/fd/1)\" > " << out
                         << ".tmp\n"
                         << "mv " << out << ".tmp " << out << "\n";
  fs::permissions(program, fs::perms(0755));
  auto environment = current_environment();
  environment.push_back("APPIMAGE=/old/Korvane.AppImage");
  environment.push_back("ARGV0=old");
  environment.push_back("KEEP=kept");
  stage_update_installer(relaunch_command("/nonexistent/first", environment));
  stage_update_installer(relaunch_command(program, environment));
  start_update_installer();
  ASSERT_TRUE(testsupport::wait_until([&] { return fs::exists(out); }, std::chrono::seconds(10)));
  std::istringstream fields(read_all(out));
  std::string pid, session, appimage, keep, stdout_target;
  fields >> pid >> session >> appimage >> keep >> stdout_target;
  EXPECT_EQ(pid, session) << "a session of its own";
  EXPECT_EQ(appimage, "none");
  EXPECT_EQ(keep, "kept");
  EXPECT_EQ(stdout_target, "/dev/null");
  fs::remove(out);
  start_update_installer();  // the slot is empty now
  // Nothing tells of a start that did not happen: a while for one to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace korvane::update
