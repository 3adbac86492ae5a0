#include "app/startup/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/startup/instance_id.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace korvane::startup {
namespace {
namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using Env = std::optional<std::string>;

struct FolderCase {
  const char* name;
  Env data_dir, xdg_data, xdg_cache, home;
  std::string want_data, want_updates;
};

class DataFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(DataFolder, FollowsTheEnvironment) {
  const auto& c = GetParam();
  ScopedEnv a("KORVANE_DATA_DIR", c.data_dir), b("XDG_DATA_HOME", c.xdg_data), d("XDG_CACHE_HOME", c.xdg_cache),
      e("HOME", c.home);
  EXPECT_EQ(resolve_data_dir(), fs::path(c.want_data));
  EXPECT_EQ(updates_dir(), fs::path(c.want_updates));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DataFolder,
    testing::Values(FolderCase{"env_taken_unchanged", " /srv/k/ ", "/x", "/c", "/h", " /srv/k/ ", " /srv/k/ /updates"},
                    FolderCase{"env_empty_counts", "", "/x", "/c", "/h", "", "updates"},
                    FolderCase{"env_relative", "rel/dir", std::nullopt, std::nullopt, "/h", "rel/dir",
                               "rel/dir/updates"},
                    FolderCase{"xdg_folders", std::nullopt, "/x", "/c", "/h", "/x/korvane", "/c/korvane/updates"},
                    FolderCase{"home_defaults", std::nullopt, std::nullopt, std::nullopt, "/h",
                               "/h/.local/share/korvane", "/h/.cache/korvane/updates"},
                    FolderCase{"empty_xdg_ignored", std::nullopt, "", "", "/h", "/h/.local/share/korvane",
                               "/h/.cache/korvane/updates"},
                    FolderCase{"relative_xdg_ignored", std::nullopt, "x", "c", "/h", "/h/.local/share/korvane",
                               "/h/.cache/korvane/updates"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PortableRoot, NeedsDataAndNoUninstaller) {
  testsupport::TempDir t;
  const fs::path root = t.path();
  auto layout = [&](const fs::path& dir, bool data_folder, bool data_file, bool uninstaller, bool program) {
    fs::create_directories(root / dir);
    if (data_folder) fs::create_directories(root / dir / "data");
    if (data_file) t.write(dir / "data", "");
    if (uninstaller) t.write(dir / "unins000.exe", "");
    if (program) t.write(dir / "korvane", "");
  };
  layout("plain", true, false, false, true);
  layout("installed", true, false, true, true);
  layout("data_is_file", false, true, false, true);
  layout("nested/Bin", false, false, false, true);
  layout("nested", true, false, false, true);
  layout("nested_no_program/bin", false, false, false, true);
  layout("nested_no_program", true, false, false, false);
  layout("nested_installed/bin", false, false, false, true);
  layout("nested_installed", true, false, true, true);
  layout("lonely", false, false, false, true);

  EXPECT_EQ(portable_root_for(root / "plain/korvane"), root / "plain");
  EXPECT_EQ(portable_root_for(root / "installed/korvane"), std::nullopt);
  EXPECT_EQ(portable_root_for(root / "data_is_file/korvane"), std::nullopt);
  EXPECT_EQ(portable_root_for(root / "nested/Bin/korvane"), root / "nested");
  EXPECT_EQ(portable_root_for(root / "nested_no_program/bin/korvane"), std::nullopt);
  EXPECT_EQ(portable_root_for(root / "nested_installed/bin/korvane"), std::nullopt);
  EXPECT_EQ(portable_root_for(root / "lonely/korvane"), std::nullopt);
  EXPECT_EQ(portable_root_for("korvane"), std::nullopt);
}

TEST(DataFolderFiles, CreateTheFolderPrivately) {
  testsupport::TempDir t;
  const fs::path dir = t.path() / "a" / "b";
  {
    ScopedEnv env("KORVANE_DATA_DIR", dir.string());
    auto settings = settings_path();
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_EQ(*settings, dir / "settings.json");
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
  }
  {
    ScopedEnv env("KORVANE_DATA_DIR", "");
    EXPECT_EQ(settings_path().value(), fs::path("settings.json"));
  }
  {
    // The user's data folder, made readable to others before: the user's alone again.
    // A folder named by the variable keeps the mode the user gave it.
    const fs::path shared = t.path() / "xdg" / "korvane";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0755);
    ::chmod(dir.c_str(), 0750);
    ScopedEnv unset("KORVANE_DATA_DIR", std::nullopt), xdg("XDG_DATA_HOME", (t.path() / "xdg").string());
    EXPECT_EQ(settings_path().value(), shared / "settings.json");
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ScopedEnv named("KORVANE_DATA_DIR", dir.string());
    ASSERT_TRUE(settings_path());
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
  }
  {
    // A file where the folder should be: the system's error comes back.
    t.write("blocker", "");
    ScopedEnv env("KORVANE_DATA_DIR", (t.path() / "blocker" / "sub").string());
    EXPECT_FALSE(settings_path());
  }
}

TEST(InstanceId, HashesTheAbsoluteFolderPath) {
  EXPECT_EQ(instance_id(""), "e3b0c44298fc1c14");  // the digest of the empty text
  EXPECT_EQ(instance_id("/tmp/korvane data"), "7ae6cce1b1393dd0");
  EXPECT_EQ(instance_id("/srv/donn\xC3\xA9"
                        "es"),
            "4fa6c95fb2bf674b");
  // One folder, several spellings.
  EXPECT_EQ(instance_id("/tmp/korvane data/"), "7ae6cce1b1393dd0");
  EXPECT_EQ(instance_id("/tmp/./x/../korvane data"), "7ae6cce1b1393dd0");
  EXPECT_EQ(instance_id("//tmp//korvane data"), "7ae6cce1b1393dd0");
  // Letter case makes another folder on Linux.
  EXPECT_NE(instance_id("/tmp/Korvane data"), "7ae6cce1b1393dd0");

  testsupport::TempDir one, two;
  const auto cwd = fs::current_path();
  fs::current_path(one.path());
  const std::string in_one = instance_id("data");
  EXPECT_EQ(in_one, instance_id(one.path() / "data"));
  fs::current_path(two.path());
  const std::string in_two = instance_id("data");
  fs::current_path(cwd);
  EXPECT_NE(in_one, in_two);

  for (const char* p : {"", "/", "rel", "/a/b"}) {
    const std::string id = instance_id(p);
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

TEST(InstanceId, SocketLivesInAPrivateRuntimeFolder) {
  {
    ScopedEnv env("XDG_RUNTIME_DIR", "/run/user/77");
    EXPECT_EQ(instance_pipe_name("/tmp/korvane data"), "/run/user/77/korvane/korvane-cli-7ae6cce1b1393dd0");
  }
  ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(instance_pipe_name("/tmp/korvane data"),
            "/tmp/korvane-" + std::to_string(::getuid()) + "/korvane-cli-7ae6cce1b1393dd0");
}

}  // namespace
}  // namespace korvane::startup
