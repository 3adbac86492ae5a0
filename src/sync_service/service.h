#pragma once

// The UI-side owner of the hosts sync, one per workspace: where the sync keeps its files,
// this computer's sync context, the state shown to the user, the other devices the last
// round listed and what a stopped round waits for. It decides when rounds run (5 s after
// local edits settle, on request, on activation after a minute, after operations and
// before quitting) and runs the operations that set sync up, join it, change it and turn
// it off as background jobs whose answers come back on the UI thread. UI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/callback_coro.h"
#include "sync/fixup_merge.h"
#include "sync_service/agreements.h"
#include "sync_service/runtime.h"
#include "sync_service/sync_status.h"
#include "sync_service/task.h"
#include "sync_service/worker_seam.h"

namespace korvane::host {
class HostStore;
}

namespace korvane::sync_service {

namespace phase {
struct Off {};
struct Waiting {};
struct Syncing {};
struct Synced {
  std::uint64_t at = 0;  // ms since 1970
};
struct Failed {
  SyncError error;
};
}  // namespace phase
using SyncPhase = std::variant<phase::Off, phase::Waiting, phase::Syncing, phase::Synced, phase::Failed>;

namespace event {
struct Attention {
  SyncAttention attention;
};
struct LocationChanged {
  SyncLocation location;
  // The plain http address whose login the user agreed to send in clear, kept with it.
  std::optional<std::string> login_in_clear;
};
struct TurnedOff {};
}  // namespace event
using SyncEvent = std::variant<event::Attention, event::LocationChanged, event::TurnedOff>;

// A copy of the service's state.
struct ServiceStatus {
  SyncPhase phase;
  std::vector<sync::OtherDevice> devices;
  std::vector<sync::notice::DeviceFileProblem> problems;
  std::optional<sync::DeviceInfo> device;
  std::optional<SyncLocation> location;
  std::optional<SyncAttention> attention;
  bool available = false;
  bool busy = false;
};

// Folder paths compare by their normal components, byte for byte; WebDAV by url and
// username; S3 by every field.
bool sync_location_equal(const SyncLocation& a, const SyncLocation& b);
// The same place whatever the login's name: WebDAV by url; S3 by all but the access key.
bool same_sync_place(const SyncLocation& a, const SyncLocation& b);
// The address a login for `location` must not reach unasked: a WebDAV folder over plain
// http on another machine whose address is not among `agreed`. None when it may go.
std::optional<std::string> login_in_clear_unagreed(const SyncLocation& location, const std::set<std::string>& agreed);

inline constexpr int kDebounceMs = 5000;
inline constexpr int kStaleAfterMs = 60000;
// How long a quit waits for the running round before it stops the stores.
inline constexpr int kQuitLimitMs = 3000;

class SyncService final : public SyncStatusSource,
                          public SyncAgreements,
                          public std::enable_shared_from_this<SyncService> {
 public:
  static std::shared_ptr<SyncService> create(std::shared_ptr<host::HostStore> hosts, SyncWorker worker,
                                             SyncRuntime runtime);
  ~SyncService() override;

  // --- state and status ---
  void set_sync_context(SyncWorkerConfig context);
  // `login_in_clear`: the plain http address the settings say the user agreed to.
  void update_sync_location(std::optional<SyncLocation> location,
                            std::optional<std::string> login_in_clear = std::nullopt);
  void adopt_sync_location(SyncLocation location, bool forget_state);
  bool sync_available() const;
  ServiceStatus sync_status() const;
  SyncTask<std::string> request_setup_code();
  std::uint64_t subscribe(std::function<void(const SyncEvent&)> handler);
  void unsubscribe(std::uint64_t id);

  // --- rounds ---
  void request_sync() override;
  void sync_now();
  void agree_to_mass_delete() override;
  void agree_to_rejoin() override;
  // The user's yes to sending a WebDAV login over plain http to `url`: it holds for this
  // session, and is kept with the location whose address it is.
  void agree_to_login_in_clear(std::string url);
  // The plain http address a login for `location` must not reach before the user agrees.
  std::optional<std::string> unagreed_in_clear(const SyncLocation& location) const;
  // The main window became active.
  void sync_if_stale();
  // The last round a quit owes: none when nothing waits to be synced; else it ends once
  // no round runs, or after 3 s, when the stores are told to stop.
  std::optional<SyncTask<void>> sync_before_quit();
  SyncQuestion waiting_question() const override;
  bool run_pending_sync_task() override;
  // What ends the program once the quit's round is over.
  void set_quit(std::function<void()> quit) { quit_ = std::move(quit); }

  // --- location check, connection test, setup-code join ---
  SyncTask<bool> check_sync_location(SyncLocation location, std::optional<base::SecretString> login);
  SyncTask<void> test_sync_connection(SyncLocation location, std::optional<base::SecretString> login);
  SyncTask<void> join_with_setup_code(std::string code, base::SecretString password);

  // --- operations ---
  SyncTask<void> set_up_sync(SyncLocation location, std::optional<base::SecretString> login,
                             base::SecretString password);
  SyncTask<void> join_sync(SyncLocation location, std::optional<base::SecretString> login, base::SecretString password,
                           bool forget_state);
  SyncTask<void> change_sync_password(base::SecretString password);
  SyncTask<void> change_sync_login(SyncLocation location, base::SecretString login);
  SyncTask<void> remove_sync_device(std::string device_id);
  SyncTask<void> turn_off_sync(bool delete_file);

  // --- what the settings page reads ---
  SyncStatus status() const override;
  std::uint64_t observe(std::function<void()> changed) override;
  void unobserve(std::uint64_t id) override;

  struct JobContext;

 private:
  SyncService(std::shared_ptr<host::HostStore> hosts, SyncWorker worker, SyncRuntime runtime);
  void start_observing();

  void notify();
  void emit(const SyncEvent& event);
  void hosts_changed();
  void round_finished(RoundReport report);
  void job_finished();
  void sync_turned_off();
  void forget_sync_device(const std::string& id);
  std::optional<std::string> kept_agreement() const;
  void end_quit_wait();

  // `on_success` runs on the UI thread after the step succeeded, while the service is there.
  template <class T>
  SyncTask<T> start_sync_job(SyncLocation location, std::optional<base::SecretString> login, bool open_store,
                             std::move_only_function<Outcome<T>(JobContext&)> step,
                             std::function<void(SyncService&)> on_success = {});
  // The job's coroutine: its step off the UI thread, then the rest on the UI thread.
  template <class T>
  static base::Detached job_flow(std::weak_ptr<SyncService> weak, SyncRuntime runtime,
                                 std::move_only_function<Outcome<T>()> job,
                                 std::function<void(SyncService&)> on_success, typename SyncTask<T>::Promise promise);

  std::shared_ptr<host::HostStore> hosts_;
  // Shared with the jobs, which may finish after the service is gone.
  std::shared_ptr<const SyncWorker> worker_;
  SyncRuntime runtime_;
  std::optional<SyncWorkerConfig> context_;
  std::optional<SyncLocation> location_;
  std::set<std::string> agreed_in_clear_;  // the settings' agreement and this session's
  SyncPhase phase_ = phase::Off{};
  std::vector<sync::OtherDevice> devices_;
  std::vector<sync::notice::DeviceFileProblem> problems_;
  std::optional<std::uint64_t> synced_revision_;
  std::uint64_t seen_revision_ = 0;
  std::optional<SyncAttention> attention_;
  bool round_running_ = false;
  std::uint64_t round_number_ = 0;  // a report of another round than the running one is dropped
  TimerToken debounce_;
  std::optional<SyncRuntime::Instant> last_round_end_;
  bool busy_ = false;
  bool pending_ = false;
  bool agree_to_deletions_ = false;
  bool rejoin_ = false;
  std::uint64_t store_subscription_ = 0;

  std::map<std::uint64_t, std::function<void()>> observers_;
  std::map<std::uint64_t, std::function<void(const SyncEvent&)>> subscribers_;
  std::uint64_t next_id_ = 1;

  std::function<void()> quit_;
  std::optional<SyncTask<void>::Promise> quit_wait_;
  TimerToken quit_timer_;
};

}  // namespace korvane::sync_service
