#pragma once

// The one owner of what the program does about its newer versions, one per workspace:
// the channel it follows, whether it updates by itself, what a check found, what a
// download prepared, and how far a check, a download or an install got. A check and a
// download each run on one of the updater's two "korvane-update" threads and send messages back;
// the thread posts a wake-up after each message (one pending at most) and when it ends,
// and the UI thread then applies what waits. The schedule checks 30 s after the start
// and then every 6 to 6.5 hours, on single-shot timers. UI thread only, but for the runs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/channel.h"
#include "update/update_runs.h"
#include "update/update_status.h"
#include "update/updater_build.h"

namespace korvane::update {

// What the updater needs of the world, so that a test can stand in for threads and time.
struct UpdaterSeams {
  // Starts `body` on a thread of the updater's; the system's error text when none starts.
  std::function<std::optional<std::string>(std::function<void()> body)> spawn;
  std::function<void(const std::vector<MinisignKey>& keys, const UpdateSource& source, UpdateChannel channel,
                     const UpdateSend& send)>
      check;
  std::function<void(const UpdaterBuild& build, const Release& release, const UpdateSend& send,
                     std::shared_ptr<const std::atomic<bool>> cancel)>
      download;
  // Runs `task` on the UI thread; callable from any thread.
  std::function<void(std::function<void()> task)> post;
  // Runs `task` once on the UI thread after `delay`.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> after;
  // Runs `task` on the background executor.
  std::function<void(std::function<void()> task)> background;
  // A whole number from 0 to 1,799: the spread of the schedule, in seconds.
  std::function<std::uint32_t()> spread;
  // Runs `task` when the application is about to quit.
  std::function<void(std::function<void()> task)> on_quit;
  // Ends the application without a question (the restart note already told the user).
  std::function<void()> quit;
};

// Threads, the UI thread's event loop and timers, the shared executor, the application's quit.
UpdaterSeams real_updater_seams();

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  static std::shared_ptr<Updater> create(UpdaterSeams seams = real_updater_seams());
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The settings' "automatic": a download of an offer starts at once, a running one stops.
  void set_automatic_updates(bool automatic);
  // The settings' "channel": a change forgets what the old channel offered.
  void set_update_channel(UpdateChannel channel);
  // The running copy; a development build stays off.
  void configure(UpdaterBuild build);
  // Reports an update applied by the previous run, then starts the schedule.
  void start();

  void check_for_updates();
  void download_update();
  // Installs the prepared update (the applied record first); none when nothing is ready
  // or the install failed.
  std::optional<InstallOutcome> install_update(bool relaunch);
  // Installs, stages the relaunch and quits; a quit that has not come after 2 s fails the
  // install and drops the relaunch again.
  void restart_to_update();
  // A prepared update is installed on the way out, without a relaunch.
  void install_on_quit();
  // The offer's installer address, else the download page of `website` ("https://host/").
  std::string download_page_address(std::string_view website) const;

  UpdateStatusSnapshot snapshot() const;
  // None until configured.
  const UpdaterBuild* build() const { return build_ ? &*build_ : nullptr; }

  // Applies the messages that wait; whether a run is still current.
  bool drain_update_messages();

  // After every change that the snapshot shows; the number ends the observation.
  std::uint64_t observe(std::function<void()> changed);
  void unobserve(std::uint64_t id);
  // The record of the previous run's install, once, from start().
  std::function<void(const PreviousUpdate&)> on_previous_update;

 private:
  explicit Updater(UpdaterSeams seams);
  struct Wake;
  struct Job {
    base::Receiver<UpdateMessage> messages;
    std::shared_ptr<std::atomic<bool>> cancel;
  };
  using Kind = UpdateState::Kind;

  bool release_build() const { return build_ && build_->release_build; }
  bool installable() const;
  void cancel_job();
  // The system's error text when no thread could start.
  std::optional<std::string> start_run(std::function<void(const UpdateSend&)> work,
                                       std::shared_ptr<std::atomic<bool>> cancel);
  void set_state(Kind kind);
  void fail(UpdateError error, UpdateStage stage);
  void changed();
  void apply(UpdateMessage message);
  void apply_check(CheckResult result);
  void apply_download(Downloaded result);
  void schedule_turn(std::uint64_t round, std::chrono::milliseconds wait);
  void turn(std::uint64_t round);

  UpdaterSeams seams_;
  std::shared_ptr<Wake> wake_;
  std::optional<UpdaterBuild> build_;
  std::optional<Release> release_;
  std::optional<ManualRelease> manual_;
  std::optional<PreparedInstall> prepared_;
  UpdateState state_;
  UpdateError error_;  // Failed
  std::optional<Job> job_;
  std::uint32_t failed_downloads_ = 0;
  bool automatic_ = true;
  bool download_after_check_ = false;  // a Retry's check: the download follows its release
  UpdateChannel channel_ = UpdateChannel::Stable;
  // Each start begins a new schedule; the timers of an older one find it gone.
  std::uint64_t schedule_round_ = 0;
  bool quit_registered_ = false;
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t next_observer_ = 0;
};

// The settings page's view of an updater; off once the updater is gone.
std::shared_ptr<UpdateStatusSource> update_status_of(const std::shared_ptr<Updater>& updater);

}  // namespace korvane::update
