// The updater's jobs in the updates folder: the rollout value, the applied record, the
// clean-up of old versions; and the thinning of progress reports.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/read_rest.h"
#include "testsupport/temp_dir.h"
#include "build_info/build_info.h"
#include "update/update_runs.h"

namespace korvane::update {
namespace {

namespace fs = std::filesystem;

// `value()` throws on a text that parse_semver refuses, so a mistyped version ends the test at
// once rather than being compared as some default.
SemVer sv(std::string_view text) {
  return parse_semver(text).value();
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  return base::read_rest(in);
}

// One folder serves all the rows, and each row overwrites the file of the one before. A row with
// `kept` expects the stored number back. The others hold a text that is no number in the half-open
// range from 0 to 1, such as "1" or "0.5x", and expect a new draw.
TEST(UpdateFolder, RolloutValueIsKeptOrDrawnAfresh) {
  testsupport::TempDir dir;
  const struct {
    const char* stored;
    std::optional<double> kept;
  } cases[] = {{" 0.25 \n", 0.25}, {"0", 0.0}, {"1", {}}, {"-0.5", {}}, {"nan", {}}, {"letters", {}}, {"0.5x", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    dir.write("rollout", c.stored);
    const double value = rollout_value(dir.path());
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
    if (c.kept) {
      EXPECT_EQ(value, *c.kept);
      // A usable file is not rewritten: even the blanks and the newline around 0.25 are still
      // there.
      EXPECT_EQ(file_text(dir.path() / "rollout"), c.stored);
    } else {
      const std::string written = file_text(dir.path() / "rollout");
      // The draw has to be in plain decimal form; a small one such as 0.00001 could otherwise come
      // out as 1e-05.
      EXPECT_EQ(written.find('e'), std::string::npos) << written;
      EXPECT_EQ(std::stod(written), value) << "the file reads back to the same number";
      // The second call must find the value the first one stored, or the value would change with
      // each call.
      EXPECT_EQ(rollout_value(dir.path()), value);
    }
  }
  // With the file gone and a folder path that does not exist yet, the call has to create both
  // folder levels as well as the file.
  fs::remove(dir.path() / "rollout");
  EXPECT_LT(rollout_value(dir.path() / "new" / "updates"), 1.0);
  EXPECT_TRUE(fs::exists(dir.path() / "new" / "updates" / "rollout"));
}

// Reading consumes the record: each row writes the file, reads it once and expects it gone.
// Success means that the running version equals `to` exactly, so "0.1.23+7" against a running
// 0.1.23 counts as failed. An unknown extra member is accepted, while a missing or repeated
// member, a bad version or text after the object gives no result.
TEST(UpdateFolder, AppliedRecordIsReadOnce) {
  testsupport::TempDir dir;
  write_applied_record(dir.path(), sv("0.1.22"), sv("0.1.23"));
  EXPECT_EQ(file_text(dir.path() / "applied.json"), R"({"from":"0.1.22","to":"0.1.23"})");
  const struct {
    const char* text;
    const char* running;
    std::optional<bool> succeeded;
  } cases[] = {
      {R"({"to":"0.1.23","from":"0.1.22"})", "0.1.23", true},
      {R"({"to":"0.1.23","from":"0.1.22","extra":[1]})", "0.1.22", false},
      {R"({"to":"0.1.23+7","from":"0.1.22"})", "0.1.23", false},
      {"not json", "0.1.23", {}},
      {R"({"to":"0.1.23"})", "0.1.23", {}},
      {R"({"to":"0.1.23","to":"0.1.23","from":"0.1.22"})", "0.1.23", {}},
      {R"({"to":"next","from":"0.1.22"})", "0.1.23", {}},
      {R"({"to":"0.1.23","from":"0.1.22"} x)", "0.1.23", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("applied.json", c.text);
    const auto previous = read_applied_record(dir.path(), sv(c.running));
    // This holds for the unreadable rows too, so a broken record cannot turn up again at the next
    // read.
    EXPECT_FALSE(fs::exists(dir.path() / "applied.json"));
    // A fatal check, because the lines below dereference `c.succeeded`, which is empty in the rows
    // that expect no result.
    ASSERT_EQ(previous.has_value(), c.succeeded.has_value());
    if (previous) {
      EXPECT_EQ(previous->succeeded, *c.succeeded);
      EXPECT_EQ(previous->from, sv("0.1.22"));
    }
  }
  // The last row's read removed the file, so this call covers the case of no record at all.
  EXPECT_FALSE(read_applied_record(dir.path(), sv("0.1.23")));
}

// An installer that refuses to prepare or apply and only counts its clean-ups, so the test can see
// that clean_update_folder calls it exactly once.
class CountingInstaller final : public UpdateInstaller {
 public:
  InstallKind kind() const override { return {}; }
  std::expected<PreparedInstall, UpdateError> prepare(const fs::path&, const SemVer&) const override {
    return std::unexpected(install_error("update.install.not_possible"));
  }
  std::expected<InstallOutcome, UpdateError> apply(const PreparedInstall&, bool) const override {
    return std::unexpected(install_error("update.install.not_possible"));
  }
  void clean_up() const override { ++cleaned; }
  // Mutable because the interface declares `clean_up` const.
  mutable int cleaned = 0;
};

// With 0.1.22 running, its own folder, the older 0.1.21 and the unparsable "old" must go, while
// 0.1.23 and 0.2.0-beta.1 stay because they order above it.
TEST(UpdateFolder, CleanUpKeepsOnlyNewerVersions) {
  testsupport::TempDir dir;
  for (const char* folder : {"0.1.22", "0.1.21", "old", "0.1.23", "0.2.0-beta.1"})
    dir.write(fs::path(folder) / "pkg.zip.part", "x");
  dir.write("rollout", "0.5");
  dir.write("applied.json", "{}");
  // The name is an older version, yet the entry must survive, since the clean-up removes folders
  // only.
  dir.write("0.1.20", "a file, not a folder");
  CountingInstaller installer;
  clean_update_folder(dir.path(), installer, sv("0.1.22"));
  EXPECT_EQ(installer.cleaned, 1);
  std::set<std::string> left;
  // Directory iteration has no fixed order; the set makes the comparison independent of it.
  for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"0.1.23", "0.2.0-beta.1", "rollout", "applied.json", "0.1.20"}));
  EXPECT_TRUE(fs::exists(dir.path() / "0.1.23" / "pkg.zip.part"));
}

TEST(UpdaterBuildRecord, KindsNamesAndDevelopmentBuilds) {
  testsupport::TempDir dir;
  const fs::path root = dir.path() / "root";
  fs::create_directories(root / "data");
  // The eight filler bytes put the "AI" mark at offset 8. The hex escape ends before "rest"
  // because r is not a hex digit.
  const fs::path appimage = dir.write("Korvane.AppImage", std::string(8, '\x7f') + "AI\x02rest", 0755);
  const auto portable = updater_build_for({dir.path() / "updates", root, {}}, std::nullopt);
  EXPECT_FALSE(portable.release_build) << "no feed configured: a development build";
  EXPECT_FALSE(portable.source);
  EXPECT_EQ(portable.installer->kind().kind, InstallKind::Kind::Portable);
  EXPECT_EQ(portable.platform_key, update_platform_key(true));
  EXPECT_EQ(install_kind_name(&portable), "portable");
  EXPECT_TRUE(fs::exists(dir.path() / "updates" / "rollout"));
  // The same updates folder is used again, so this call must read the rollout value that the
  // portable build stored there.
  const auto image = updater_build_for({dir.path() / "updates", {}, appimage}, ConfiguredFeed{{}, {}});
  EXPECT_TRUE(image.release_build);
  EXPECT_EQ(image.installer->kind().kind, InstallKind::Kind::AppImage);
  EXPECT_EQ(install_kind_name(&image), "setup");
  EXPECT_EQ(image.rollout_value, portable.rollout_value) << "one value per installation";
  const auto neither = updater_build_for({dir.path() / "updates", {}, {}}, std::nullopt);
  EXPECT_EQ(install_kind_name(&neither), "other");
  EXPECT_EQ(install_kind_name(nullptr), "other");
  // The configured version is one the updater can compare.
  EXPECT_TRUE(parse_semver(build_info().version)) << build_info().version;
  // The round trip shows that the configured version is already in the exact form `to_string`
  // writes.
  EXPECT_EQ(to_string(portable.version), build_info().version);
}

// Of 1000 bytes one percent is 10, so 5 and 9 are held back, 10 is sent, 15 and 19 are held back
// and 20 is sent. After 995 the count 999 is too close, but 1000 goes out because it is the total.
TEST(UpdateProgress, AWholePercentApartAndTheLastAlways) {
  std::vector<std::uint64_t> sent;
  ProgressReporter report(1000, [&](UpdateMessage m) { sent.push_back(std::get<DownloadProgressed>(m).bytes); });
  for (std::uint64_t n : {0, 5, 9, 10, 15, 19, 20, 995, 999, 1000}) report(n);
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{10, 20, 995, 1000}));
  sent.clear();
  ProgressReporter resumed(1000, [&](UpdateMessage m) { sent.push_back(std::get<DownloadProgressed>(m).bytes); });
  // A resumed download starts in the middle, and its first count is reported at once.
  resumed(500);
  EXPECT_EQ(sent, std::vector<std::uint64_t>{500});
  sent.clear();
  // One percent of 50 is half a byte, so each count passes, even the first 0.
  ProgressReporter small(50, [&](UpdateMessage m) { sent.push_back(std::get<DownloadProgressed>(m).bytes); });
  for (std::uint64_t n : {0, 1, 2}) small(n);
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{0, 1, 2}));
}

}  // namespace
}  // namespace korvane::update
