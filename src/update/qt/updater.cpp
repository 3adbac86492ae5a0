/*
 * Runs a state machine for finding, downloading and installing a newer version of the program.
 * Requests from the settings, the timers or the user look at state_.kind, cancel the run in
 * progress and start another. The run sends messages through a channel, a posted wake-up lets the
 * UI thread apply them, and the observers are then told so that they can take a new snapshot. Much
 * hangs on job_: once it is dropped, whatever its run still sends goes nowhere. Call configure
 * before start, since without a build nothing is checked or reported.
 */
#include "update/qt/updater.h"

#include <QCoreApplication>
#include <random>
#include <system_error>
#include <utility>

#include "app/actions/close_guard.h"
#include "base/executor.h"
#include "ui/dispatcher.h"
#include "build_info/build_info.h"
#include "update/staged_installer.h"

namespace korvane::update {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// However many messages arrive, at most one wake-up is posted at a time. The flag is
// cleared before the messages are drained, so a message sent during the drain posts a new
// wake-up and is never left unread.
struct Updater::Wake {
  std::atomic<bool> pending{false};
  // Weak, because a run may outlive the updater: its thread holds the Wake, and a wake-up that
  // arrives later fails to lock and does nothing.
  std::weak_ptr<Updater> updater;
  std::function<void(std::function<void()>)> post;

  static void poke(const std::shared_ptr<Wake>& wake) {
    if (wake->pending.exchange(true)) return;
    wake->post([wake] {
      wake->pending = false;
      if (auto owner = wake->updater.lock()) owner->drain_update_messages();
    });
  }
};

UpdaterSeams real_updater_seams() {
  UpdaterSeams s;
  // The updater holds its seams, so its runs' threads go with it: retired, not waited for,
  // and ended before the process's executors stop. Two, for a run that starts while a
  // cancelled one still winds down.
  auto runs = std::make_shared<base::RetiringExecutor>("update", 2);
  s.spawn = [runs](std::function<void()> body) -> std::optional<std::string> {
    try {
      runs->post(std::move(body));
    } catch (const std::system_error& e) {
      // A thread that cannot start surfaces as std::system_error; as text it reaches start_run's
      // caller, which shows it in the Failed state instead of letting the exception into the UI.
      return os_error_text(e.code().value());
    }
    return std::nullopt;
  };
  s.check = run_update_check;
  s.download = [](const UpdaterBuild& build, const Release& release, const UpdateSend& send,
                  std::shared_ptr<const std::atomic<bool>> cancel) {
    run_update_download(build, release, send, *cancel);
  };
  s.post = ui::post_to_ui;
  s.after = [](std::chrono::milliseconds delay, std::function<void()> task) {
    ui::post_to_ui_after(static_cast<int>(delay.count()), std::move(task));
  };
  s.background = [](std::function<void()> task) { base::Executor::shared().post(std::move(task)); };
  // Both bounds can come up, so the next turn is 21,600 to 23,399 s away.
  s.spread = [] {
    thread_local std::mt19937 random{std::random_device{}()};
    return std::uniform_int_distribution<std::uint32_t>(0, 1799)(random);
  };
  s.on_quit = [](std::function<void()> task) {
    if (auto* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, std::move(task));
  };
  s.quit = app::quit_application;
  return s;
}

std::shared_ptr<Updater> Updater::create(UpdaterSeams seams) {
  std::shared_ptr<Updater> updater(new Updater(std::move(seams)));
  // This needs the finished shared_ptr, so the constructor cannot do it. It must come before the
  // first run, or that run's wake-ups would find no updater.
  updater->wake_->updater = updater;
  return updater;
}

Updater::Updater(UpdaterSeams seams) : seams_(std::move(seams)), wake_(std::make_shared<Wake>()) {
  // A copy, since a run may still post its last wake-up after the updater and its seams are gone.
  wake_->post = seams_.post;
}

Updater::~Updater() {
  cancel_job();
}

void Updater::set_automatic_updates(bool automatic) {
  if (automatic == automatic_) return;
  automatic_ = automatic;
  // With a manual offer only, release_ is empty and download_update returns without starting
  // anything.
  if (automatic && state_.kind == Kind::Available) download_update();
  // Verifying is left alone: the bytes are already here, so the run may finish and end in Ready.
  if (!automatic && state_.kind == Kind::Downloading) {
    cancel_job();
    set_state(Kind::Available);
  }
  changed();
}

void Updater::set_update_channel(UpdateChannel channel) {
  if (channel == channel_) return;
  channel_ = channel;
  // The new channel is already stored, so a later check uses it. An install under way must keep
  // its state, and an updater that is off has nothing to forget.
  if (state_.kind == Kind::Off || state_.kind == Kind::Installing) return;
  cancel_job();
  release_.reset();
  manual_.reset();
  prepared_.reset();  // its files stay: the clean-up judges them
  failed_downloads_ = 0;
  set_state(Kind::Idle);
  if (automatic_) check_for_updates();
  changed();
}

void Updater::configure(UpdaterBuild build) {
  cancel_job();
  set_state(build.release_build ? Kind::Idle : Kind::Off);
  build_ = std::move(build);
  release_.reset();
  manual_.reset();
  prepared_.reset();
  changed();
}

void Updater::start() {
  // Both the build and on_previous_update have to be set before start, or the report of the
  // previous install is missed.
  if (build_)
    if (auto previous = read_applied_record(build_->updates_dir, build_->version); previous && on_previous_update)
      on_previous_update(*previous);
  if (!quit_registered_ && seams_.on_quit) {
    quit_registered_ = true;
    seams_.on_quit([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->install_on_quit();
    });
  }
  // A timer cannot be taken back, so it carries the round it was made in. After a second start the
  // number is 2, and a timer from round 1 returns without checking or scheduling another.
  const std::uint64_t round = ++schedule_round_;
  seams_.after(30s, [weak = weak_from_this(), round] {
    auto self = weak.lock();
    if (!self || round != self->schedule_round_) return;
    // The task gets copies, because it runs on the background executor while the updater may
    // change its build or go away.
    if (const auto& b = self->build_)
      self->seams_.background([dir = b->updates_dir, installer = b->installer, running = b->version] {
        clean_update_folder(dir, *installer, running);
      });
    self->turn(round);
  });
}

void Updater::turn(std::uint64_t round) {
  // The next turn is scheduled even when this one skips its check, so that switching automatic
  // updates on later needs no new start.
  if (automatic_) check_for_updates();
  schedule_turn(round, std::chrono::seconds(21'600 + seams_.spread()));
}

void Updater::schedule_turn(std::uint64_t round, std::chrono::milliseconds wait) {
  seams_.after(wait, [weak = weak_from_this(), round] {
    auto self = weak.lock();
    if (self && round == self->schedule_round_) self->turn(round);
  });
}

void Updater::check_for_updates() {
  const Kind k = state_.kind;
  // A download, a prepared update and an install are not disturbed by a check. Checking itself is
  // allowed: the second check replaces the first, whose answer is dropped.
  const bool allowed =
      k == Kind::Idle || k == Kind::Checking || k == Kind::UpToDate || k == Kind::Available || k == Kind::Failed;
  if (!allowed || !release_build()) return;
  set_state(Kind::Checking);
  cancel_job();
  // Everything the run needs is captured by value, since it works on another thread and may
  // outlive the updater. The check is given no cancel flag; dropping its receiver is what silences
  // it.
  auto work = [keys = build_->trusted_keys, source = build_->source, channel = channel_,
               check = seams_.check](const UpdateSend& send) { check(keys, *source, channel, send); };
  if (auto failed = start_run(std::move(work), std::make_shared<std::atomic<bool>>(false)))
    fail(UpdateError::of(UpdateError::Kind::Disk, *failed), UpdateStage::Check);
  changed();
}

bool Updater::installable() const {
  return release_build() && build_->installer && build_->installer->kind().kind != InstallKind::Kind::Other;
}

void Updater::download_update() {
  const Kind k = state_.kind;
  const bool retry = k == Kind::Failed && state_.stage != UpdateStage::Check;
  // A failed check is no reason to download, even if an earlier offer is still held. Failed
  // downloads and failed installs are.
  if ((k != Kind::Available && !retry) || !installable() || !release_) return;
  if (retry) {
    // The feed may have been mended since (a wrong checksum, a moved file): it is read
    // again, and the download follows what it offers now.
    download_after_check_ = true;
    return check_for_updates();
  }
  set_state(Kind::Downloading);
  // This has to follow set_state, which clears the totals.
  state_.total = release_->asset.size;
  cancel_job();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto work = [build = *build_, release = *release_, cancel, download = seams_.download](const UpdateSend& send) {
    download(build, release, send, cancel);
  };
  // A run that could not start is reported like a failed check, since no download has
  // begun: retrying checks the feed again instead of resuming a download.
  if (auto failed = start_run(std::move(work), cancel))
    fail(UpdateError::of(UpdateError::Kind::Disk, *failed), UpdateStage::Check);
  changed();
}

std::optional<std::string> Updater::start_run(std::function<void(const UpdateSend&)> work,
                                              std::shared_ptr<std::atomic<bool>> cancel) {
  auto [tx, rx] = base::make_channel<UpdateMessage>(base::kUnbounded);
  auto failed = seams_.spawn([tx = std::move(tx), wake = wake_, work = std::move(work)]() mutable {
    {
      // The sending end moves into send, which dies with this inner block. The channel is
      // therefore closed before the last poke; were it still open, the drain would see it as
      // merely empty and no later wake-up would come to notice the end.
      UpdateSend send = [tx = std::move(tx), wake](UpdateMessage message) mutable {
        tx.send(std::move(message));
        Wake::poke(wake);
      };
      work(send);
    }
    // The thread's end is news too: a run that said nothing has failed.
    Wake::poke(wake);
  });
  if (failed) return failed;
  // The run may have sent something before this line. Nothing is lost, because messages are read
  // on the UI thread, which is still busy here.
  job_ = Job{std::move(rx), std::move(cancel)};
  return std::nullopt;
}

void Updater::cancel_job() {
  if (!job_) return;
  // The flag asks a download to stop, and dropping the receiver discards what is already queued.
  // Nobody waits for the thread.
  job_->cancel->store(true);
  job_.reset();
}

std::optional<InstallOutcome> Updater::install_update(bool relaunch) {
  if (state_.kind != Kind::Ready || !build_ || !prepared_) return std::nullopt;
  // Written before apply, so that the next start can tell how the install went even if this
  // process does not live to write it afterwards. A failed apply removes it again.
  write_applied_record(build_->updates_dir, build_->version, prepared_->version);
  auto outcome = build_->installer->apply(*prepared_, relaunch);
  if (!outcome) {
    std::error_code ignored;
    fs::remove(build_->updates_dir / "applied.json", ignored);
    // A failed install gives up its prepared files, so trying again goes through a new check and
    // download.
    prepared_.reset();
    fail(outcome.error(), UpdateStage::Install);
    changed();
    return std::nullopt;
  }
  set_state(Kind::Installing);
  changed();
  return *outcome;
}

void Updater::restart_to_update() {
  auto outcome = install_update(true);
  if (!outcome) return;
  if (auto* relaunch = std::get_if<Relaunch>(&*outcome))
    stage_update_installer(relaunch_command(relaunch->program, current_environment()));
  else if (auto* staged = std::get_if<StagedCommand>(&*outcome))
    stage_update_installer(std::move(*staged));
  else
    return;
  // Armed before the quit is asked for. If the program is still running 2 s later and still
  // Installing, the restart has failed.
  seams_.after(2s, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || self->state_.kind != Kind::Installing) return;
    // The quit did not come: a later plain quit must not relaunch unasked.
    clear_staged_update_installer();
    self->fail(UpdateError::of(UpdateError::Kind::Install, update_text("update.updater.restart_failed")),
               UpdateStage::Install);
    self->changed();
  });
  seams_.quit();
}

void Updater::install_on_quit() {
  // After restart_to_update the state is Installing, not Ready, so the quit that follows does not
  // install a second time.
  auto outcome = install_update(false);
  if (!outcome) return;
  if (auto* staged = std::get_if<StagedCommand>(&*outcome)) stage_update_installer(std::move(*staged));
}

std::string Updater::download_page_address(std::string_view website) const {
  if (release_ && release_->installer) return *release_->installer;
  if (manual_ && manual_->installer) return *manual_->installer;
  std::string page(website);
  if (!page.ends_with('/')) page += '/';
  return page + "download";
}

UpdateStatusSnapshot Updater::snapshot() const {
  UpdateStatusSnapshot s;
  s.state = state_;
  if (state_.kind == Kind::Failed) s.state.error = describe_update_error(error_);
  if (release_) {
    s.release = to_string(release_->version);
    s.published_at = release_->published_at;
  }
  if (manual_) s.manual = to_string(manual_->version);
  // An updater that was never configured also counts as a development build here.
  if (!release_build())
    s.unsupported = describe_update_unsupported({UnsupportedReason::Kind::DevelopmentBuild, {}});
  else if (const auto kind = build_->installer->kind(); kind.kind == InstallKind::Kind::Other)
    s.unsupported = describe_update_unsupported(kind.reason);
  s.running_version = build_ ? to_string(build_->version) : std::string(build_info().version);
  s.failed_downloads = failed_downloads_;
  s.automatic = automatic_;
  return s;
}

bool Updater::drain_update_messages() {
  // job_ is tested again after each message, since applying one can end the run or, after a check,
  // put a download in its place.
  while (job_) {
    auto got = job_->messages.try_recv();
    if (got) {
      apply(std::move(*got));
      continue;
    }
    if (got.error() == base::RecvError::Empty) return true;
    // The thread ended without its last word.
    job_.reset();
    // The stage is Check even for a lost download, so download_update will not retry it; a new
    // check is the way on.
    if (state_.kind == Kind::Checking || state_.kind == Kind::Downloading || state_.kind == Kind::Verifying) {
      fail(UpdateError::of(UpdateError::Kind::Network, update_text("update.updater.check_stopped")),
           UpdateStage::Check);
      changed();
    }
  }
  return false;
}

void Updater::apply(UpdateMessage message) {
  if (auto* check = std::get_if<CheckResult>(&message)) return apply_check(std::move(*check));
  if (auto* done = std::get_if<Downloaded>(&message)) return apply_download(std::move(*done));
  // Only done changes here. Going through set_state would wipe the total that the progress is
  // measured against.
  if (auto* progress = std::get_if<DownloadProgressed>(&message)) {
    if (state_.kind != Kind::Downloading) return;
    state_.done = progress->bytes;
    for (auto& [id, fn] : std::map(observers_)) fn();
    return;
  }
  set_state(Kind::Verifying);
  changed();
}

void Updater::apply_check(CheckResult message) {
  job_.reset();
  // Cleared whether or not the check succeeded, so one retry leads to one download at most.
  const bool asked = std::exchange(download_after_check_, false);
  if (!build_) return;
  auto& result = message.result;
  if (!result) {
    fail(std::move(result.error()), UpdateStage::Check);  // an earlier offer stays on show
    return changed();
  }
  bool download = false;
  if (auto* newer = std::get_if<NewerSchemaRelease>(&*result)) {
    release_.reset();
    manual_.reset();
    // With 0.1.22 running, a newer-schema feed for 0.3.0 becomes a manual offer, while one for
    // 0.1.22 means up to date.
    if (newer->version > build_->version) manual_ = ManualRelease{newer->version, std::nullopt};
    set_state(manual_ ? Kind::Available : Kind::UpToDate);
  } else {
    auto choice = choose_update_release(std::get<Manifest>(*result), build_->version, build_->platform_key,
                                        build_->rollout_value);
    if (auto* release = std::get_if<Release>(&choice)) {
      // Compared before release_ is overwritten. Finding 0.2.0 again after a failed download of
      // 0.2.0 keeps the count at 1; finding 0.2.1 sets it to 0.
      if (!release_ || release_->version != release->version) failed_downloads_ = 0;
      release_ = std::move(*release);
      manual_.reset();
      download = (automatic_ || asked) && installable();
    } else if (auto* manual = std::get_if<ManualRelease>(&choice)) {
      release_.reset();
      manual_ = std::move(*manual);
    } else {
      release_.reset();
      manual_.reset();
    }
    set_state(release_ || manual_ ? Kind::Available : Kind::UpToDate);
  }
  changed();
  // Last, because download_update accepts only the Available state set above, and it replaces job_
  // and the state.
  if (download) download_update();
}

void Updater::apply_download(Downloaded message) {
  job_.reset();
  auto& result = message.result;
  if (result) {
    prepared_ = std::move(*result);
    failed_downloads_ = 0;
    set_state(Kind::Ready);
  } else if (result.error().kind == UpdateError::Kind::Cancelled) {
    // A cancelled download goes back to the offer and does not count as a failure.
    set_state(Kind::Available);
  } else {
    ++failed_downloads_;
    fail(std::move(result.error()), UpdateStage::Download);
  }
  changed();
}

void Updater::set_state(Kind kind) {
  // Starts from a blank state, so stage, done and total from the previous one cannot linger.
  // Callers fill them in afterwards.
  state_ = UpdateState{};
  state_.kind = kind;
}

void Updater::fail(UpdateError error, UpdateStage stage) {
  set_state(Kind::Failed);
  state_.stage = stage;
  error_ = std::move(error);
}

void Updater::changed() {
  // An observer may end its observation while it is told.
  for (auto& [id, fn] : std::map(observers_)) fn();
}

std::uint64_t Updater::observe(std::function<void()> changed) {
  // Numbers start at 1, which leaves 0 free for UpdaterStatus to return when the updater is gone;
  // unobserve(0) then erases nothing.
  observers_.emplace(++next_observer_, std::move(changed));
  return next_observer_;
}

void Updater::unobserve(std::uint64_t id) {
  observers_.erase(id);
}

namespace {

// Holds the updater weakly, so an open settings page does not keep it alive. Once it is gone, a
// snapshot is the default one and observing does nothing.
class UpdaterStatus : public UpdateStatusSource {
 public:
  explicit UpdaterStatus(std::weak_ptr<Updater> updater) : updater_(std::move(updater)) {}
  UpdateStatusSnapshot snapshot() const override {
    auto updater = updater_.lock();
    return updater ? updater->snapshot() : UpdateStatusSnapshot{};
  }
  std::uint64_t observe(std::function<void()> changed) override {
    auto updater = updater_.lock();
    return updater ? updater->observe(std::move(changed)) : 0;
  }
  void unobserve(std::uint64_t id) override {
    if (auto updater = updater_.lock()) updater->unobserve(id);
  }

 private:
  std::weak_ptr<Updater> updater_;
};

}  // namespace

std::shared_ptr<UpdateStatusSource> update_status_of(const std::shared_ptr<Updater>& updater) {
  return std::make_shared<UpdaterStatus>(updater);
}

}  // namespace korvane::update
