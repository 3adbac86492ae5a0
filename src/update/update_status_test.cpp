// The status line and the one button of every updater state, as one table; the title
// bar's badge; the restart note in the three languages.
#include "update/update_status.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"
#include "build_info/build_info.h"
#include "update/restart_note.h"
#include "update/testing/status_snapshots.h"
#include "update/testing/update_state_equal.h"

namespace korvane::update {
namespace {

using Kind = UpdateState::Kind;
using Args = std::vector<std::pair<std::string_view, std::string>>;

// Lets a row name only what matters to it: everything after the kind defaults to absent.
constexpr auto snap = [](Kind kind, std::optional<std::string> release = std::nullopt,
                         std::optional<std::string> manual = std::nullopt,
                         std::optional<std::string> unsupported = std::nullopt) {
  return testing::snapshot_of(kind, std::move(release), std::move(manual), std::move(unsupported));
};

// The release is fixed at 2.0.0, which is why the downloading rows expect that version in their
// arguments.
UpdateStatusSnapshot downloading(std::uint64_t done, std::uint64_t total) {
  return testing::downloading_of(snap(Kind::Downloading, "2.0.0"), done, total);
}

// The error text is the same for each stage, so the rows differ only in the key, the version and
// the button that the stage leads to.
UpdateStatusSnapshot failed(UpdateStage stage, std::optional<std::string> release) {
  return testing::failed_of(snap(Kind::Failed, std::move(release)), stage, "timed out");
}

// Runs each snapshot through update_status_text and update_button and compares the results with
// its row. The text is compared as key and arguments, before any lookup, so the outcome does not
// depend on the UI language.
TEST(UpdateStatus, EveryStateHasItsTextToneAndButton) {
  const std::string why = "This copy was installed by the package manager";
  struct Case {
    // Printed with a failed expectation to tell which row it came from.
    const char* name;
    UpdateStatusSnapshot snapshot;
    std::string_view key;
    Args args;
    StatusTone tone;
    UpdateButtonRule button;
  };
  const UpdateButtonRule check{UpdateButton::CheckForUpdates, true, false};
  // The button as it stands during a download, a verification or an install: visible, disabled and
  // not loading. A running check differs by its loading flag and is spelled out in its own row.
  const UpdateButtonRule check_busy{UpdateButton::CheckForUpdates, false, false};
  // The downloading rows cover the edges of the percentage: 1500 of 3000 gives 50, a total of 0
  // gives 100, and 4000 of 3000 is capped at 100. The last row fails a download with no release:
  // the version argument is empty, and the button falls back to the check, since a retry needs a
  // release.
  const Case cases[] = {
      {"off", snap(Kind::Off), "update.status.off", {}, StatusTone::Neutral, {}},
      {"off, unsupported",
       snap(Kind::Off, {}, {}, why),
       "update.status.unsupported",
       {{"reason", why}},
       StatusTone::Neutral,
       {}},
      {"idle", snap(Kind::Idle), "update.status.idle", {}, StatusTone::Neutral, check},
      {"checking",
       snap(Kind::Checking),
       "update.status.checking",
       {},
       StatusTone::Neutral,
       {UpdateButton::CheckForUpdates, false, true}},
      {"up to date", snap(Kind::UpToDate), "update.status.up_to_date", {}, StatusTone::Neutral, check},
      {"available",
       snap(Kind::Available, "2.0.0"),
       "update.status.available",
       {{"version", "2.0.0"}},
       StatusTone::Neutral,
       {UpdateButton::DownloadUpdate}},
      {"available, unsupported",
       snap(Kind::Available, "2.0.0", {}, why),
       "update.status.available_unsupported",
       {{"version", "2.0.0"}, {"reason", why}},
       StatusTone::Warning,
       {UpdateButton::OpenDownloadPage}},
      {"available, manual",
       snap(Kind::Available, {}, "2.1.0"),
       "update.status.available_manual",
       {{"version", "2.1.0"}},
       StatusTone::Warning,
       {UpdateButton::OpenDownloadPage}},
      {"downloading half",
       downloading(1500, 3000),
       "update.status.downloading",
       {{"version", "2.0.0"}, {"percent", "50"}},
       StatusTone::Neutral,
       check_busy},
      {"downloading, no total",
       downloading(10, 0),
       "update.status.downloading",
       {{"version", "2.0.0"}, {"percent", "100"}},
       StatusTone::Neutral,
       check_busy},
      {"downloading past the total",
       downloading(4000, 3000),
       "update.status.downloading",
       {{"version", "2.0.0"}, {"percent", "100"}},
       StatusTone::Neutral,
       check_busy},
      {"verifying",
       snap(Kind::Verifying, "2.0.0"),
       "update.status.verifying",
       {{"version", "2.0.0"}},
       StatusTone::Neutral,
       check_busy},
      {"ready",
       snap(Kind::Ready, "2.0.0"),
       "update.status.ready",
       {{"version", "2.0.0"}},
       StatusTone::Neutral,
       {UpdateButton::ShowUpdate}},
      {"installing",
       snap(Kind::Installing, "2.0.0"),
       "update.status.installing",
       {{"version", "2.0.0"}},
       StatusTone::Neutral,
       check_busy},
      {"check failed",
       failed(UpdateStage::Check, std::nullopt),
       "update.status.check_failed",
       {{"error", "timed out"}},
       StatusTone::Error,
       check},
      {"download failed",
       failed(UpdateStage::Download, "2.0.0"),
       "update.status.download_failed",
       {{"version", "2.0.0"}, {"error", "timed out"}},
       StatusTone::Error,
       {UpdateButton::RetryDownload}},
      {"install failed",
       failed(UpdateStage::Install, "2.0.0"),
       "update.status.install_failed",
       {{"version", "2.0.0"}, {"error", "timed out"}},
       StatusTone::Error,
       {UpdateButton::RetryDownload}},
      {"failed with no release",
       failed(UpdateStage::Download, std::nullopt),
       "update.status.download_failed",
       {{"version", ""}, {"error", "timed out"}},
       StatusTone::Error,
       check},
  };
  for (const auto& c : cases) {
    const StatusText text = update_status_text(c.snapshot);
    EXPECT_EQ(text.key, c.key) << c.name;
    // Compared as a list, so the order of the placeholders counts as well as their values.
    EXPECT_EQ(text.args, c.args) << c.name;
    EXPECT_EQ(text.tone, c.tone) << c.name;
    const UpdateButtonRule button = update_button(c.snapshot);
    EXPECT_EQ(button.button, c.button.button) << c.name;
    EXPECT_EQ(button.enabled, c.button.enabled) << c.name;
    EXPECT_EQ(button.loading, c.button.loading) << c.name;
  }
  // The source used before the updater is handed over must read like the plain "off" row.
  EXPECT_EQ(update_status_text(updates_off()->snapshot()).key, "update.status.off")
      << "off until the updater is handed over";
  EXPECT_EQ(update_button(updates_off()->snapshot()).button, UpdateButton::None);
}

// Covers both sides of each badge rule: the snapshots that earn one and the similar ones that stay
// silent.
TEST(UpdateStatus, ABadgeOnlyWhenThereIsSomethingToDo) {
  // Badge texts arrive translated, so the language is fixed for the English sentences below.
  const i18n::ThreadLocaleOverride english(i18n::Locale::En);
  const std::string why = "This copy was installed by the package manager";
  auto failed_after = [](UpdateStage stage, std::uint32_t attempts) {
    // A version with a pre-release and a build part shows that the badge prints it whole.
    auto s = failed(stage, "1.5.0-beta.2+7");
    s.failed_downloads = attempts;
    return s;
  };
  // The failed rows separate stage from count. One failed download is silent and the second is an
  // error; a failed install is reported even with a count of 0, and a failed check stays silent
  // even with 5. The last row has a failed install but no version, so there is no badge.
  const struct {
    const char* name;
    UpdateStatusSnapshot snapshot;
    std::optional<std::string> text;
    bool is_error;
  } cases[] = {
      {"downloads by itself", snap(Kind::Available, "2.0.0"), std::nullopt, false},
      {"manual", snap(Kind::Available, {}, "2.1.0"), "Korvane 2.1.0 is available", false},
      {"unsupported", snap(Kind::Available, "2.0.0", {}, why), "Korvane 2.0.0 is available", false},
      {"downloading", downloading(1, 2), std::nullopt, false},
      {"ready, the whole version", snap(Kind::Ready, "1.5.0-beta.2+7"), "Korvane 1.5.0-beta.2+7 is ready to install",
       false},
      {"first failed download", failed_after(UpdateStage::Download, 1), std::nullopt, false},
      {"second failed download", failed_after(UpdateStage::Download, 2), "Couldn’t download Korvane 1.5.0-beta.2+7",
       true},
      {"failed install", failed_after(UpdateStage::Install, 0), "Couldn’t install Korvane 1.5.0-beta.2+7", true},
      {"failed check", failed_after(UpdateStage::Check, 5), std::nullopt, false},
      {"nothing offered", failed(UpdateStage::Install, std::nullopt), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto badge = update_badge(c.snapshot);
    // An assertion rather than an expectation, because the lines below dereference both optionals.
    // After it, checking one of them for a value is enough.
    ASSERT_EQ(badge.has_value(), c.text.has_value());
    if (!badge) continue;
    EXPECT_EQ(badge->text, *c.text);
    EXPECT_EQ(badge->is_error, c.is_error);
  }
}

// Exercises the operator== of update_state_equal.h; EXPECT_NE uses its negation. Each pair differs
// in one respect, so a failure points at one branch of the comparison.
TEST(UpdateStatus, StatesCompareByTheirPayload) {
  // Builds a Failed state with the given text and stage; the text need not be an HTTP one.
  auto http = [](std::string text, UpdateStage stage) {
    UpdateState s;
    s.kind = Kind::Failed;
    s.stage = stage;
    s.error = std::move(text);
    return s;
  };
  UpdateState checking;
  checking.kind = Kind::Checking;
  UpdateState other_checking = checking;
  other_checking.done = 7;  // a payload the kind does not carry
  EXPECT_EQ(checking, other_checking);
  // Same stage, different text.
  EXPECT_NE(http("HTTP 404", UpdateStage::Download), http("HTTP 500", UpdateStage::Download));
  // Same text, different stage.
  EXPECT_NE(http("stalled", UpdateStage::Download), http("stalled", UpdateStage::Install));
  // Same total, different count done: for Downloading the counts are part of the comparison.
  EXPECT_NE(downloading(1, 2).state, downloading(2, 2).state);
  // The counts are 0 on both sides, so only the kind tells these two apart.
  EXPECT_NE(checking, downloading(0, 0).state);
}

// Checks the whole sentences, because singular and plural, the joining of a list and the spacing
// differ between languages.
TEST(RestartNote, CountsListsAndSentencesInEachLanguage) {
  const struct {
    const char* name;
    i18n::Locale locale;
    // Filled by position: remote terminals, SFTP tabs, local terminals, transfers, port forwards,
    // files with unsaved changes. So {2, 1, 0, 1, 0, 3} closes 2 terminals and 1 tab, stops 1
    // transfer and loses changes in 3 files.
    RestartCounts counts;
    // Absent when all counts are zero: with nothing to lose there is no note.
    std::optional<std::string> note;
  } cases[] = {
      {"nothing", i18n::Locale::En, {}, std::nullopt},
      {"only one unsaved file", i18n::Locale::En, {0, 0, 0, 0, 0, 1}, "Unsaved changes in 1 file will be lost."},
      {"closes, stops and loses",
       i18n::Locale::En,
       {2, 1, 0, 1, 0, 3},
       "Restarting closes 2 remote terminals and 1 SFTP tab and stops 1 transfer (its progress is kept). Unsaved "
       "changes in 3 files will be lost."},
      {"three closed",
       i18n::Locale::En,
       {1, 2, 3, 0, 0, 0},
       "Restarting closes 1 remote terminal, 2 SFTP tabs and 3 local terminals."},
      {"only stops", i18n::Locale::En, {0, 0, 0, 0, 4, 0}, "Restarting stops 4 port forwards."},
      // A blank after "和" where the digit 1 follows, none before it after "个远程终端".
      {"Chinese pair", i18n::Locale::ZhCn, {2, 1, 0, 0, 0, 0}, "重启将关闭 2 个远程终端和 1 个 SFTP 标签页。"},
      {"Chinese three",
       i18n::Locale::ZhCn,
       {2, 1, 3, 0, 0, 0},
       "重启将关闭 2 个远程终端、1 个 SFTP 标签页和 3 个本地终端。"},
      {"Japanese one", i18n::Locale::Ja, {1, 0, 0, 0, 0, 0}, "再起動すると 1 個のリモートターミナルが閉じられます。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so that each row's language ends with its row.
    const i18n::ThreadLocaleOverride language(c.locale);
    // Both sides are optionals, so a missing note compares directly, without a test for a value
    // first.
    EXPECT_EQ(restart_note(c.counts), c.note);
  }
}

TEST(UpdateStatus, TheBuildLineShortensTheCommit) {
  // Sixteen characters of commit are cut to the first seven.
  EXPECT_EQ(build_label({"1.2.3", "0123456789abcdef", "2026-12-27"}), "0123456 · 2026-12-27");
  // "unknown" has exactly seven letters, so the same cut leaves it whole.
  EXPECT_EQ(build_label({"1.2.3", "unknown", "2026-12-27"}), "unknown · 2026-12-27");
  // The real build's values vary, so only their shape is checked here.
  EXPECT_FALSE(build_info().version.empty());
  // Ten characters is the length of a date such as 2026-12-27.
  EXPECT_EQ(build_info().date.size(), 10u);
}

}  // namespace
}  // namespace korvane::update
