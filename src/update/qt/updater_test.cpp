// The updater's states and transitions as one table over stand-in threads and timers; its
// schedule; then one whole update on loopback: a signed feed, a portable copy, the download,
// the restart that quits with the relaunch staged, and the next start's word on it.
#include "update/qt/updater.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>
#include <future>

#include "app/actions/close_guard.h"
#include "base/digest.h"
#include "i18n/lookup.h"
#include "https/testing/https_test_server.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"
#include "update/testing/lighttpd_test_server.h"
#include "update/testing/minisign_test_keys.h"
#include "update/portable_installer.h"
#include "update/staged_installer.h"
#include "update/testing/file_tree.h"
#include "update/testing/zip_test_package.h"
#include "app/actions/testing/quit_routine.h"

namespace korvane::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = UpdateState::Kind;

// Stand-ins for the world: a run's body runs at once on the caller and leaves its sending
// end with the test, which answers for the run; timers, posts and the background wait to
// be run by hand.
struct World {
  // A started run, kept after its body has returned. The copy of send holds the channel open, so
  // the updater takes the run to be still at work until the test drops it.
  struct Run {
    bool download = false;
    UpdateChannel channel = UpdateChannel::Stable;
    UpdateSend send;  // drop it: the thread ended
    std::shared_ptr<const std::atomic<bool>> cancel;
  };
  std::vector<Run> runs;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  std::vector<std::function<void()>> posted;
  std::vector<std::function<void()>> background;
  std::vector<std::function<void()>> quitting;
  int quits = 0;
  // Makes spawn fail before the body is called, so no entry is added to runs.
  bool threads_fail = false;

  // The seams point back to this World, so it has to stay at the same address for as long as an
  // updater uses them.
  UpdaterSeams seams() {
    UpdaterSeams s;
    s.spawn = [this](std::function<void()> body) -> std::optional<std::string> {
      if (threads_fail) return "Resource temporarily unavailable (os error 11)";
      // Runs inside start_run, before job_ is set. That works because the wake-up at the end of
      // the body waits in posted until the test runs it.
      body();
      return std::nullopt;
    };
    s.check = [this](const std::vector<MinisignKey>&, const UpdateSource&, UpdateChannel channel,
                     const UpdateSend& send) {
      // A check is handed no cancel flag, so cancel is null for this kind of run and a case must
      // not read it.
      runs.push_back({false, channel, send, nullptr});
    };
    s.download = [this](const UpdaterBuild&, const Release&, const UpdateSend& send,
                        std::shared_ptr<const std::atomic<bool>> cancel) {
      // The channel is a filler here, since a download is not told one; only a check's entry says
      // which channel was asked for.
      runs.push_back({true, UpdateChannel::Stable, send, std::move(cancel)});
    };
    s.post = [this](std::function<void()> task) { posted.push_back(std::move(task)); };
    s.after = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      timers.emplace_back(delay, std::move(task));
    };
    s.background = [this](std::function<void()> task) { background.push_back(std::move(task)); };
    // The upper end of the range, which makes the schedule's wait exactly 21,600 + 1,799 = 23,399
    // s.
    s.spread = [] { return 1799u; };
    s.on_quit = [this](std::function<void()> task) { quitting.push_back(std::move(task)); };
    s.quit = [this] { ++quits; };
    return s;
  }

  void run_posted() {
    // The list is emptied before its tasks run, because a task can post again: applying a found
    // release starts a download whose own wake-up lands in the new list and waits for the next
    // call.
    for (auto& task : std::exchange(posted, {})) task();
  }
  // Fires the earliest timer; its delay.
  std::chrono::milliseconds fire() {
    // Earliest means first added, not shortest delay: a 23,399 s timer made before a 30 s one
    // fires first. It is taken out before it runs, since the schedule's timer adds the next one
    // while running.
    auto [delay, task] = std::move(timers.front());
    timers.erase(timers.begin());
    task();
    return delay;
  }
  // The current run says `message` and the UI applies it.
  void say(UpdateMessage message) {
    // If the updater has cancelled this run, the message goes to a channel without a receiver and
    // the wake-up finds nothing to apply.
    runs.back().send(std::move(message));
    run_posted();
  }
  void end_run() {
    // Dropping send closes the channel but posts nothing. The updater notices because the wake-up
    // from the end of the body is still waiting in posted, so use this before any other call has
    // drained it.
    runs.back().send = nullptr;
    run_posted();
  }
};

// Stands in for the three kinds of copy the updater has to tell apart: one that installs, one that
// cannot install itself, and one whose install fails when applied. It touches no files.
class FakeInstaller : public UpdateInstaller {
 public:
  explicit FakeInstaller(bool supported, bool apply_fails = false) : supported_(supported), fails_(apply_fails) {}
  InstallKind kind() const override {
    if (supported_) return {InstallKind::Kind::Portable, "/opt/korvane", {}};
    return {InstallKind::Kind::Other, {}, {UnsupportedReason::Kind::NotInstalled, {}}};
  }
  std::expected<PreparedInstall, UpdateError> prepare(const fs::path& file, const SemVer& v) const override {
    return PreparedInstall{file, v};
  }
  std::expected<InstallOutcome, UpdateError> apply(const PreparedInstall&, bool relaunch) const override {
    if (fails_) return std::unexpected(install_error("update.install.not_possible"));
    // Mirrors a portable copy: with a relaunch the updater gets a program to stage, without one
    // there is nothing left to do.
    if (relaunch) return Relaunch{"/opt/korvane/korvane"};
    return InstallDone{};
  }
  void clean_up() const override {}

 private:
  bool supported_;
  bool fails_;
};

SemVer v(std::string_view text) {
  return parse_semver(text).value();
}

constexpr char kPlatform[] = "linux-x86_64-portable";

Manifest manifest(std::string_view version) {
  Manifest m;
  m.version = v(version);
  m.published_at = "2025-03-14T09:30:00Z";
  m.assets[kPlatform] = Asset{{"https://127.0.0.1/korvane.zip"}, std::string(64, '0'), 1000};
  return m;
}

CheckResult found(std::string_view version) {
  return CheckResult{FeedCheck{manifest(version)}};
}
CheckResult newer_schema(std::string_view version) {
  return CheckResult{FeedCheck{NewerSchemaRelease{v(version)}}};
}
CheckResult check_failed() {
  return CheckResult{std::unexpected(UpdateError::http(503))};
}
// The path is never opened, because FakeInstaller ignores what it is given.
Downloaded prepared(std::string_view version) {
  return Downloaded{PreparedInstall{"/tmp/unpacked", v(version)}};
}
// The default counts as a failed download; pass Cancelled for the one error that leads back to the
// offer without counting.
Downloaded download_failed(UpdateError::Kind kind = UpdateError::Kind::Stalled) {
  return Downloaded{std::unexpected(UpdateError::of(kind))};
}

class UpdaterTest : public ::testing::Test {
 public:
  UpdaterBuild build(bool release_build = true, std::shared_ptr<const UpdateInstaller> installer = nullptr) {
    UpdaterBuild b;
    b.updates_dir = dir_.path() / "updates";
    // The install writes its applied record here, so the folder must exist before a case gets that
    // far.
    fs::create_directories(b.updates_dir);
    b.source = std::make_shared<const UpdateSource>();
    b.installer = installer ? installer : std::make_shared<FakeInstaller>(true);
    // The baseline of the cases: 0.2.0 is an update to it, and a feed that says 0.1.22 has nothing
    // new.
    b.version = v("0.1.22");
    b.platform_key = kPlatform;
    b.rollout_value = 0.5;
    b.release_build = release_build;
    return b;
  }
  // A release build, automatic updates as given, started and one check asked for.
  std::shared_ptr<Updater> checking(bool automatic, std::shared_ptr<const UpdateInstaller> installer = nullptr) {
    auto u = Updater::create(world_.seams());
    // Set explicitly, because an updater starts out automatic and a found release would then begin
    // to download.
    u->set_automatic_updates(automatic);
    // Must precede the check, which does nothing while the updater is off.
    u->configure(build(true, std::move(installer)));
    u->check_for_updates();
    return u;
  }
  // One answer moves through two runs: the check finds 0.2.0 and the automatic setting starts the
  // download. That is why cases built on this begin with a run count of 2.
  std::shared_ptr<Updater> downloading() {
    auto u = checking(true);
    world_.say(found("0.2.0"));
    return u;
  }
  std::shared_ptr<Updater> ready() {
    auto u = downloading();
    world_.say(VerifyStarted{});
    world_.say(prepared("0.2.0"));
    return u;
  }

  // The failure texts are compared with English wording, so the thread's language is fixed for the
  // whole test.
  const i18n::ThreadLocaleOverride english_{i18n::Locale::En};
  testsupport::TempDir dir_{"korvane-updater"};
  World world_;
};

TEST_F(UpdaterTest, EveryTransition) {
  // What the snapshot should show at the end of a case. The defaults describe an updater with no
  // offer and no failed download, so a row names only what differs.
  struct Want {
    Kind kind;
    UpdateStage stage = UpdateStage::Check;
    std::optional<std::string> release = std::nullopt;
    std::optional<std::string> manual = std::nullopt;
    std::uint32_t failed_downloads = 0;
  };
  const struct {
    const char* name;
    std::function<std::shared_ptr<Updater>(UpdaterTest&, World&)> steps;
    Want want;
    std::size_t runs;  // runs started in all
  } cases[] = {
      {"new: off, settings change nothing else",
       [](UpdaterTest&, World& w) {
         auto u = Updater::create(w.seams());
         u->set_automatic_updates(false);
         // The channel is remembered while the updater is off, but no check follows, hence 0 runs.
         u->set_update_channel(UpdateChannel::Beta);
         u->check_for_updates();
         return u;
       },
       {Kind::Off},
       0},
      {"a development build stays off",
       [](UpdaterTest& t, World& w) {
         auto u = Updater::create(w.seams());
         u->configure(t.build(false));
         u->check_for_updates();
         return u;
       },
       {Kind::Off},
       0},
      {"a release build is idle",
       [](UpdaterTest& t, World& w) {
         auto u = Updater::create(w.seams());
         u->configure(t.build());
         return u;
       },
       {Kind::Idle},
       0},
      {"checking", [](UpdaterTest& t, World&) { return t.checking(false); }, {Kind::Checking}, 1},
      {"a release found",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(false);
         w.say(found("0.2.0"));
         return u;
       },
       {Kind::Available, UpdateStage::Check, "0.2.0"},
       1},
      {"found while automatic: downloads at once",
       [](UpdaterTest& t, World&) { return t.downloading(); },
       {Kind::Downloading, UpdateStage::Check, "0.2.0"},
       2},
      {"the same version: up to date",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(true);
         w.say(found("0.1.22"));
         return u;
       },
       {Kind::UpToDate},
       1},
      {"a newer schema with a newer version: by hand",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(true);
         // Automatic updates are on, yet the count stays at 1: a manual offer has no release to
         // download.
         w.say(newer_schema("0.3.0"));
         return u;
       },
       {Kind::Available, UpdateStage::Check, std::nullopt, "0.3.0"},
       1},
      {"a newer schema with the running version",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(true);
         w.say(newer_schema("0.1.22"));
         return u;
       },
       {Kind::UpToDate},
       1},
      {"a failed check keeps the offer",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(false);
         w.say(found("0.2.0"));
         u->check_for_updates();
         // The failed check leaves release_ alone, so the snapshot still names 0.2.0 beside the
         // error.
         w.say(check_failed());
         return u;
       },
       {Kind::Failed, UpdateStage::Check, "0.2.0"},
       2},
      {"a download after a failed check does nothing",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(false);
         w.say(found("0.2.0"));
         u->check_for_updates();
         w.say(check_failed());
         // The failure belongs to the Check stage, so this is not a retry and the count stays at
         // 2.
         u->download_update();
         return u;
       },
       {Kind::Failed, UpdateStage::Check, "0.2.0"},
       2},
      {"verifying",
       [](UpdaterTest& t, World& w) {
         auto u = t.downloading();
         w.say(VerifyStarted{});
         return u;
       },
       {Kind::Verifying, UpdateStage::Check, "0.2.0"},
       2},
      {"ready", [](UpdaterTest& t, World&) { return t.ready(); }, {Kind::Ready, UpdateStage::Check, "0.2.0"}, 2},
      {"checks wait while ready",
       [](UpdaterTest& t, World&) {
         auto u = t.ready();
         // A check here would replace the Ready state, and the update already prepared could no
         // longer be installed.
         u->check_for_updates();
         return u;
       },
       {Kind::Ready, UpdateStage::Check, "0.2.0"},
       2},
      {"a cancelled download",
       [](UpdaterTest& t, World& w) {
         auto u = t.downloading();
         w.say(download_failed(UpdateError::Kind::Cancelled));
         return u;
       },
       {Kind::Available, UpdateStage::Check, "0.2.0"},
       2},
      {"a retry reads the feed again before it downloads",
       [](UpdaterTest& t, World& w) {
         auto u = t.downloading();
         w.say(download_failed());
         // With automatic updates off, only the request made by the retry can start the second
         // download. The runs are check, download, check, download, which gives 4, and the two
         // failed downloads give a count of 2.
         u->set_automatic_updates(false);
         u->download_update();
         EXPECT_EQ(u->snapshot().state.kind, Kind::Checking);
         w.say(found("0.2.0"));
         EXPECT_EQ(u->snapshot().state.kind, Kind::Downloading) << "the retry goes on without automatic updates";
         w.say(download_failed());
         return u;
       },
       {Kind::Failed, UpdateStage::Download, "0.2.0", std::nullopt, 2},
       4},
      {"the same release found again keeps the count",
       [](UpdaterTest& t, World& w) {
         auto u = t.downloading();
         w.say(download_failed());
         // Keeps the release that is found next at Available, so the count can be read without
         // another download changing it.
         u->set_automatic_updates(false);
         u->check_for_updates();
         w.say(found("0.2.0"));
         return u;
       },
       {Kind::Available, UpdateStage::Check, "0.2.0", std::nullopt, 1},
       3},
      {"another release resets it",
       [](UpdaterTest& t, World& w) {
         auto u = t.downloading();
         w.say(download_failed());
         u->set_automatic_updates(false);
         u->check_for_updates();
         // The version differs from the 0.2.0 that failed, so the count goes from 1 back to 0.
         w.say(found("0.2.1"));
         return u;
       },
       {Kind::Available, UpdateStage::Check, "0.2.1", std::nullopt, 0},
       3},
      {"automatic off while downloading",
       [](UpdaterTest& t, World& w) {
         auto u = t.downloading();
         u->set_automatic_updates(false);
         // The flag is shared with the run, so this sees exactly what a download thread would see.
         EXPECT_TRUE(w.runs.back().cancel->load());
         w.say(prepared("0.2.0"));  // the cancelled run's word goes nowhere
         return u;
       },
       {Kind::Available, UpdateStage::Check, "0.2.0"},
       2},
      {"automatic off while verifying lets it finish",
       [](UpdaterTest& t, World& w) {
         auto u = t.downloading();
         w.say(VerifyStarted{});
         u->set_automatic_updates(false);
         w.say(prepared("0.2.0"));
         return u;
       },
       {Kind::Ready, UpdateStage::Check, "0.2.0"},
       2},
      {"automatic on while a release is offered",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(false);
         w.say(found("0.2.0"));
         // No new check is needed: the offer already held is downloaded, which makes the second
         // run.
         u->set_automatic_updates(true);
         return u;
       },
       {Kind::Downloading, UpdateStage::Check, "0.2.0"},
       2},
      {"automatic on with a manual offer only",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(false);
         w.say(newer_schema("0.3.0"));
         u->set_automatic_updates(true);
         return u;
       },
       {Kind::Available, UpdateStage::Check, std::nullopt, "0.3.0"},
       1},
      {"a copy that cannot install itself never downloads",
       [](UpdaterTest& t, World& w) {
         // Neither the automatic setting nor the direct request below gets past installable, so
         // the check remains the only run.
         auto u = t.checking(true, std::make_shared<FakeInstaller>(false));
         w.say(found("0.2.0"));
         u->download_update();
         return u;
       },
       {Kind::Available, UpdateStage::Check, "0.2.0"},
       1},
      {"another channel while downloading, automatic: a new check",
       [](UpdaterTest& t, World& w) {
         auto u = t.downloading();
         // Three runs: the first check, the download that is cancelled, and the check on the new
         // channel.
         u->set_update_channel(UpdateChannel::Beta);
         EXPECT_EQ(w.runs.back().channel, UpdateChannel::Beta);
         return u;
       },
       {Kind::Checking},
       3},
      {"another channel: the old check's word is never applied",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(false);
         // Kept as a copy to play a run that answers after the updater has turned away from it.
         // With automatic updates off, the change of channel starts no check, and the state stays
         // Idle.
         auto old = w.runs.back().send;
         u->set_update_channel(UpdateChannel::Beta);
         old(found("0.2.0"));
         w.run_posted();
         return u;
       },
       {Kind::Idle},
       1},
      {"the same channel again does nothing",
       [](UpdaterTest& t, World&) {
         auto u = t.checking(false);
         u->set_update_channel(UpdateChannel::Stable);
         return u;
       },
       {Kind::Checking},
       1},
      {"two checks back to back: the second counts",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(false);
         auto first = w.runs.back().send;
         u->check_for_updates();
         w.say(found("0.1.22"));
         // The late answer offers a newer version than the one running, so the case would end in
         // Available if the first check still counted.
         first(found("0.2.0"));
         w.run_posted();
         return u;
       },
       {Kind::UpToDate},
       2},
      {"a run that ends without its word",
       [](UpdaterTest& t, World& w) {
         auto u = t.downloading();
         // The state was Downloading, yet the stage is Check: a lost run is to be followed by a
         // new check.
         w.end_run();
         return u;
       },
       {Kind::Failed, UpdateStage::Check, "0.2.0"},
       2},
      {"no thread for a check",
       [](UpdaterTest& t, World& w) {
         w.threads_fail = true;
         return t.checking(false);
       },
       {Kind::Failed, UpdateStage::Check},
       0},
      {"a failed install",
       [](UpdaterTest& t, World& w) {
         auto u = t.checking(true, std::make_shared<FakeInstaller>(true, true));
         w.say(found("0.2.0"));
         // Sent without VerifyStarted first; a finished download is accepted from Downloading as
         // well.
         w.say(prepared("0.2.0"));
         EXPECT_FALSE(u->install_update(true));
         // The record is written before the install is tried, so its absence shows that the
         // failure took it away again.
         EXPECT_FALSE(fs::exists(u->build()->updates_dir / "applied.json"));
         return u;
       },
       {Kind::Failed, UpdateStage::Install, "0.2.0"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so world_ keeps its address. The updater of the previous case is already
    // gone by now, since it lives only for its own pass through the loop.
    world_ = World{};
    auto u = c.steps(*this, world_);
    const auto s = u->snapshot();
    EXPECT_EQ(s.state.kind, c.want.kind);
    // Stage is compared only where it has a meaning; in other states it just holds its default.
    if (c.want.kind == Kind::Failed) {
      EXPECT_EQ(s.state.stage, c.want.stage);
    }
    if (c.want.kind == Kind::Downloading) {
      EXPECT_EQ(s.state.total, 1000u);
    }
    EXPECT_EQ(s.release, c.want.release);
    EXPECT_EQ(s.manual, c.want.manual);
    EXPECT_EQ(s.failed_downloads, c.want.failed_downloads);
    EXPECT_EQ(world_.runs.size(), c.runs);
  }
}

TEST_F(UpdaterTest, FailuresAndReasonsInTheSnapshot) {
  // Never configured, and so described in the same way as a development build.
  auto fresh = Updater::create(world_.seams());
  EXPECT_EQ(fresh->snapshot().unsupported,
            describe_update_unsupported({UnsupportedReason::Kind::DevelopmentBuild, {}}));
  auto u = checking(true, std::make_shared<FakeInstaller>(false));
  EXPECT_EQ(u->snapshot().unsupported, describe_update_unsupported({UnsupportedReason::Kind::NotInstalled, {}}));
  // No check has answered yet, so there is no installer address to prefer and the page of the
  // website is used. The slash already there is not doubled.
  EXPECT_EQ(u->download_page_address("https://korvane.app/"), "https://korvane.app/download");

  auto lost = downloading();
  world_.end_run();
  EXPECT_NE(lost->snapshot().state.error.find("the check stopped unexpectedly"), std::string::npos);

  world_.threads_fail = true;
  auto no_thread = checking(false);
  EXPECT_NE(no_thread->snapshot().state.error.find("Resource temporarily unavailable"), std::string::npos);
}

// A progress message only notifies; at most one wake-up waits however much is said.
TEST_F(UpdaterTest, ProgressAndWakeUps) {
  auto u = downloading();
  int told = 0;
  u->observe([&] { ++told; });
  // The end of the download's body has already left one wake-up waiting, so none of the three
  // messages posts another. The single drain applies all three: observers are told three times,
  // and done ends at the last value, 750.
  for (std::uint64_t bytes : {100u, 200u, 750u}) world_.runs.back().send(DownloadProgressed{bytes});
  EXPECT_EQ(world_.posted.size(), 1u);
  world_.run_posted();
  EXPECT_EQ(u->snapshot().state.done, 750u);
  EXPECT_EQ(told, 3);
  // The queue is empty but the run still holds its sending end, so it counts as current.
  EXPECT_TRUE(u->drain_update_messages());
}

TEST_F(UpdaterTest, ScheduleChecksAfterHalfAMinuteThenEverySixHoursAndAHalf) {
  auto u = Updater::create(world_.seams());
  u->configure(build());
  u->start();
  ASSERT_EQ(world_.timers.size(), 1u);
  EXPECT_EQ(world_.fire(), 30s);
  EXPECT_EQ(world_.background.size(), 1u) << "the clean-up";
  EXPECT_EQ(world_.runs.size(), 1u);
  // Ends the check, so that a later turn finds a state from which it may check again.
  world_.say(found("0.1.22"));
  ASSERT_EQ(world_.timers.size(), 1u);
  u->set_automatic_updates(false);
  EXPECT_EQ(world_.fire(), std::chrono::seconds(21'600 + 1'799));
  // The turn still went ahead and scheduled the next one, which is the old timer used below.
  EXPECT_EQ(world_.runs.size(), 1u) << "no check while automatic updates are off";
  // A second start replaces the schedule: the old timer finds it gone.
  u->set_automatic_updates(true);
  u->start();
  ASSERT_EQ(world_.timers.size(), 2u);
  // Still a timer of the first round. It fires, sees that the round has moved on to 2, and neither
  // checks nor schedules anything.
  EXPECT_EQ(world_.fire(), std::chrono::seconds(21'600 + 1'799));
  EXPECT_EQ(world_.runs.size(), 1u);
  EXPECT_EQ(world_.fire(), 30s);
  EXPECT_EQ(world_.runs.size(), 2u);
  EXPECT_EQ(world_.quitting.size(), 1u) << "the quit handler is registered once";
}

TEST_F(UpdaterTest, ARestartThatNeverQuitsFailsAndDropsItsRelaunch) {
  auto u = ready();
  u->restart_to_update();
  EXPECT_EQ(u->snapshot().state.kind, Kind::Installing);
  EXPECT_EQ(world_.quits, 1);
  // Taking the staged command also removes it, which is why it has to be staged again before the
  // timer fires.
  const auto staged = take_staged_update_installer();
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->program, "/opt/korvane/korvane");
  // Put back: what is checked below is that the failed restart drops it.
  stage_update_installer(*staged);
  // start has not been called, so the only timer is the one that waits for the quit.
  ASSERT_EQ(world_.timers.size(), 1u);
  EXPECT_EQ(world_.fire(), 2s);
  const auto s = u->snapshot();
  EXPECT_EQ(s.state.kind, Kind::Failed);
  EXPECT_EQ(s.state.stage, UpdateStage::Install);
  EXPECT_NE(s.state.error.find("Korvane couldn’t restart itself"), std::string::npos);
  EXPECT_FALSE(take_staged_update_installer()) << "a later quit starts nothing";
  // Quitting while nothing is ready installs nothing.
  world_.quitting.clear();
  u->start();
  ASSERT_EQ(world_.quitting.size(), 1u);
  // Runs the quit handler by hand. The failed restart left Failed instead of Ready, so
  // install_on_quit returns and the state does not move to Installing.
  world_.quitting.front()();
  EXPECT_EQ(u->snapshot().state.kind, Kind::Failed);
}

// --- one whole update on loopback ---

std::string release_package(const fs::path& work) {
  // The script prints "new" where the installed one prints "old", so running the program after the
  // restart tells which files are in place.
  const fs::path out = work / "package.zip";
  testing::make_zip(out,
                    nlohmann::json::array({{{"name", "korvane"}, {"data", "#!/bin/sh\necho new\n"}, {"mode", 0755}},
                                           {{"name", "lib/libk.so"}, {"data", std::string(20000, 'k')}}}));
  return testing::read_all(out);
}

TEST(UpdaterPeer, ChecksDownloadsRestartsAndTheNextStartSaysSo) {
  const i18n::ThreadLocaleOverride english(i18n::Locale::En);
  testsupport::TempDir server("korvane-updater-server");
  testsupport::TempDir work("korvane-updater-copy");
  // The certificate has to name the loopback address, because the client checks it against the
  // host it connects to.
  https::testing::make_certificates(server.path(), "server", "IP:127.0.0.1");
  testing::MinisignKeys keys({"release"});
  testing::Lighttpd lighttpd(server.path(), server.path(), "server");

  const fs::path root = work.path() / "root";
  fs::create_directories(root);
  std::ofstream(root / "korvane") << "#!/bin/sh\necho old\n";
  fs::permissions(root / "korvane", fs::perms(0755));
  const std::string zip = release_package(work.path());
  std::ofstream(server.path() / "korvane-0.2.0.zip", std::ios::binary) << zip;
  const nlohmann::json manifest = {
      {"schema", 1},
      {"channel", "stable"},
      {"version", "0.2.0"},
      {"published_at", "2025-03-14T09:30:00Z"},
      {"assets",
       {{update_platform_key(true),
         {{"urls", {lighttpd.url("/korvane-0.2.0.zip")}}, {"sha256", base::sha256_hex(zip)}, {"size", zip.size()}}}}}};
  std::ofstream(server.path() / "stable.json")
      << keys.feed("release", manifest.dump(), "korvane-manifest stable 0.2.0");

  // Both starts share the folder, keys and feed and differ only in the version, as two runs of one
  // installed copy do. The shared updates folder is how the second learns of the first one's
  // install.
  auto build_at = [&](std::string_view version) {
    UpdaterBuild b;
    const std::string key = keys.public_text("release");
    const std::string_view texts[] = {key};
    b.trusted_keys = trusted_feed_keys(texts);
    b.updates_dir = root / "data" / "updates";
    UpdateSource source;
    source.feed_template = lighttpd.url("/{channel}.json");
    source.time_limit = 5s;
    // A proxy set on the machine could otherwise get between the test and its loopback server.
    source.use_system_proxy = false;
    source.ca_file = server.path() / "ca.pem";
    b.source = std::make_shared<const UpdateSource>(source);
    b.installer = std::make_shared<PortableInstaller>(root);
    b.version = v(version);
    b.platform_key = update_platform_key(true);
    b.rollout_value = 0.5;
    b.release_build = true;
    return b;
  };

  int quits = 0;
  // Counts instead of quitting, so the test goes on after the restart and can look at the swapped
  // files.
  app::set_quit_routine([&] { ++quits; });
  auto seams = real_updater_seams();
  // Drops the schedule and also the 2 s limit on the restart, which would otherwise turn
  // Installing into Failed, since the quit here does not happen.
  seams.after = [](std::chrono::milliseconds, std::function<void()>) {};  // no schedule here
  auto updater = Updater::create(seams);
  // Each step is asked for by the test, so the state can be seen standing still at Available.
  updater->set_automatic_updates(false);
  updater->configure(build_at("0.1.22"));
  auto settles = [&](Kind kind) {
    return testsupport::wait_until(
        [&] {
          // The runs are on real threads, but their messages are applied by wake-ups posted to
          // this thread. Without processing events here the state would not move.
          QCoreApplication::processEvents();
          return updater->snapshot().state.kind == kind;
        },
        20s);
  };
  // First a feed with a wrong checksum: the download fails.
  nlohmann::json wrong = manifest;
  wrong["assets"][update_platform_key(true)]["sha256"] = base::sha256_hex("not the package");
  // Signed again after the change, so the feed itself is accepted and the mismatch shows up in the
  // downloaded package. A bad signature would have failed the check instead.
  std::ofstream(server.path() / "stable.json", std::ios::trunc)
      << keys.feed("release", wrong.dump(), "korvane-manifest stable 0.2.0");
  updater->check_for_updates();
  ASSERT_TRUE(settles(Kind::Available)) << update_status_text(updater->snapshot()).key;
  EXPECT_EQ(updater->snapshot().published_at, "2025-03-14T09:30:00Z");
  updater->download_update();
  ASSERT_TRUE(settles(Kind::Failed)) << update_status_text(updater->snapshot()).key;
  EXPECT_EQ(updater->snapshot().state.stage, UpdateStage::Download);
  // The feed is mended on the server: Retry takes the new one, without a restart.
  std::ofstream(server.path() / "stable.json", std::ios::trunc)
      << keys.feed("release", manifest.dump(), "korvane-manifest stable 0.2.0");
  // Goes from Failed back to Checking and on to the download, even with automatic updates off. The
  // version is still 0.2.0, but the offer is replaced whole, so the corrected checksum is the one
  // used.
  updater->download_update();
  ASSERT_TRUE(settles(Kind::Ready)) << updater->snapshot().state.error;

  updater->restart_to_update();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(testsupport::run({(root / "korvane").string()}).output, "new\n") << "the files are swapped";
  const auto staged = take_staged_update_installer();
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->program, root / "korvane");
  // The quit routine is shared by the process, and the one set above refers to a local variable of
  // this test.
  app::set_quit_routine([] { QCoreApplication::quit(); });

  // The next start is the new version.
  std::optional<PreviousUpdate> word;
  auto next = Updater::create(seams);
  // Set before start, which reports the record once and at once.
  next->on_previous_update = [&](const PreviousUpdate& p) { word = p; };
  next->configure(build_at("0.2.0"));
  next->start();
  ASSERT_TRUE(word);
  EXPECT_TRUE(word->succeeded);
  EXPECT_EQ(to_string(word->to), "0.2.0");
  // The record is used up by the read, so a further start would not report the same update again.
  EXPECT_FALSE(fs::exists(root / "data" / "updates" / "applied.json"));
}

// On the updater's own threads: an updater that goes while its check still waits on the
// feed does not wait for it, and the check's word to it is dropped.
TEST_F(UpdaterTest, GoesWhileItsCheckWaitsAndTheCheckEndsOnItsOwn) {
  std::promise<void> entered;
  std::promise<void> release;
  // Shared, because the check below is stored in a std::function, which needs a callable that can
  // be copied; a plain future can only be moved.
  std::shared_future<void> go = release.get_future().share();
  auto seams = real_updater_seams();
  seams.check = [&entered, go](const std::vector<MinisignKey>&, const UpdateSource&, UpdateChannel, const UpdateSend&) {
    entered.set_value();
    go.wait();
  };
  UpdaterBuild b = build();
  // A second owner of the source, used as a probe. The build and the run hold the others, so the
  // count falls to 1 only when both have let go.
  const auto source = b.source;
  auto updater = Updater::create(std::move(seams));
  updater->configure(std::move(b));
  updater->check_for_updates();
  // Waits until the check is really running; otherwise the updater might go before its thread had
  // begun, and the test would prove nothing.
  ASSERT_EQ(entered.get_future().wait_for(20s), std::future_status::ready);
  updater.reset();  // never returns if the updater waits for its check
  // Only now may the check return, so the reset above has shown that it does not depend on the
  // check's end.
  release.set_value();
  ASSERT_TRUE(testsupport::wait_until([&] { return source.use_count() == 1; })) << "the check let its source go";
  // Delivers the wake-up from the end of the run. Its weak pointer no longer locks, so this must
  // pass without touching the destroyed updater.
  QCoreApplication::processEvents();
  EXPECT_TRUE(testsupport::wait_until([] { return testsupport::thread_named("korvane-update") == 0; }));
}

}  // namespace
}  // namespace korvane::update
