/*
 * Runs sync as a small state machine: a location, a phase, and at most one question (attention_)
 * that holds back automatic rounds until it is answered. Triggers end in request_sync, which
 * starts one round on the worker or marks it pending while a round or job runs; round_finished
 * stores the result and starts the pending one. Observers are told that something changed,
 * subscribers get the event itself. Callbacks hold the service weakly, so a late report or timer
 * does nothing once it is gone.
 */
#include "sync_service/service.h"

#include <filesystem>
#include <memory>

#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "hosts/sync/location.h"
#include "sync_service/error_text.h"
#include "sync_service/jobs.h"

namespace korvane::sync_service {
namespace {

namespace loc = sync::location;

// Component by component, so "a//b/" and "a/b" are one folder.
bool same_folder(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& text) {
    std::vector<std::string> out;
    // "a//b/" normalises to "a/b/", whose last component is empty; skipping it leaves a, b, as for
    // "a/b". The disk is not consulted, so a symbolic link and its target count as two folders.
    for (const auto& part : std::filesystem::path(text).lexically_normal())
      if (!part.empty()) out.push_back(part.string());
    return out;
  };
  return parts(a) == parts(b);
}

bool same_attention(const std::optional<SyncAttention>& a, const SyncAttention& b) {
  return a && *a == b;
}

// Off is reported as Idle; the other phases keep their names.
SyncRunState run_state_of(const SyncPhase& phase) {
  return std::visit(
      [](const auto& p) -> SyncRunState {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, phase::Off>) return run::Idle{};
        if constexpr (std::is_same_v<P, phase::Waiting>) return run::Waiting{};
        if constexpr (std::is_same_v<P, phase::Syncing>) return run::Syncing{};
        if constexpr (std::is_same_v<P, phase::Synced>) return run::Synced{static_cast<std::int64_t>(p.at)};
        if constexpr (std::is_same_v<P, phase::Failed>) return run::Failed{status_error(p.error)};
      },
      phase);
}

}  // namespace

// Compares the login's user name or access key too, so another user at the same address is a
// different location. The index check comes first because std::get throws on the wrong
// alternative.
bool sync_location_equal(const SyncLocation& a, const SyncLocation& b) {
  if (a.index() != b.index()) return false;
  if (const auto* fa = std::get_if<loc::Folder>(&a)) return same_folder(fa->path, std::get<loc::Folder>(b).path);
  return a == b;
}

// Looser than sync_location_equal: the WebDAV user name and the S3 access key are left out, so two
// logins to one bucket are the same place. The other S3 fields must still match.
bool same_sync_place(const SyncLocation& a, const SyncLocation& b) {
  if (a.index() != b.index()) return false;
  if (const auto* fa = std::get_if<loc::Folder>(&a)) return same_folder(fa->path, std::get<loc::Folder>(b).path);
  if (const auto* da = std::get_if<loc::WebDav>(&a)) return da->url == std::get<loc::WebDav>(b).url;
  auto sa = std::get<loc::S3>(a);
  auto sb = std::get<loc::S3>(b);
  sa.access_key.clear();
  sb.access_key.clear();
  return sa == sb;
}

std::optional<std::string> login_in_clear_unagreed(const SyncLocation& location, const std::set<std::string>& agreed) {
  const auto* dav = std::get_if<loc::WebDav>(&location);
  if (dav == nullptr || !hosts::sync_worker::login_travels_in_clear(dav->url) || agreed.contains(dav->url))
    return std::nullopt;
  return dav->url;
}

std::shared_ptr<SyncService> SyncService::create(std::shared_ptr<host::HostStore> hosts, SyncWorker worker,
                                                 SyncRuntime runtime) {
  std::shared_ptr<SyncService> service(new SyncService(std::move(hosts), std::move(worker), std::move(runtime)));
  // Done after construction because weak_from_this is empty until a shared_ptr owns the object.
  service->start_observing();
  return service;
}

SyncService::SyncService(std::shared_ptr<host::HostStore> hosts, SyncWorker worker, SyncRuntime runtime)
    : hosts_(std::move(hosts)),
      worker_(std::make_shared<const SyncWorker>(std::move(worker))),
      runtime_(std::move(runtime)) {
  seen_revision_ = hosts_->revision();
}

void SyncService::start_observing() {
  store_subscription_ = hosts_->observe([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->hosts_changed();
  });
}

SyncService::~SyncService() {
  hosts_->unobserve(store_subscription_);
  // Whoever waits to quit is released even if the service goes before its round ends.
  end_quit_wait();
}

// --- state and status ---

void SyncService::set_sync_context(SyncWorkerConfig context) {
  context_ = std::move(context);
  notify();
  if (!attention_) request_sync();
}

void SyncService::update_sync_location(std::optional<SyncLocation> location,
                                       std::optional<std::string> login_in_clear) {
  // The agreement is recorded before the location is compared, so that it counts even when the
  // address is unchanged.
  if (login_in_clear && location && !agreed_in_clear_.contains(*login_in_clear)) {
    agreed_in_clear_.insert(*login_in_clear);
    // Agreed in the settings while a round waited for it: the wait is over.
    if (location_ && sync_location_equal(*location, *location_) && attention_ &&
        std::holds_alternative<attention::LoginInClear>(*attention_) && !unagreed_in_clear(*location_)) {
      attention_.reset();
      notify();
      request_sync();
      return;
    }
  }
  if (!location && !location_) return;
  // A location already held returns here, keeping devices, phase and any open question; past this
  // point everything learned from the old place is dropped.
  if (location && location_ && sync_location_equal(*location, *location_)) return;
  location_ = std::move(location);
  devices_.clear();
  problems_.clear();
  attention_.reset();
  synced_revision_.reset();
  phase_ = location_ ? SyncPhase(phase::Waiting{}) : SyncPhase(phase::Off{});
  notify();
  request_sync();
}

// For a location the service takes on itself: unlike update_sync_location it announces the change
// with an event and starts a round even when the location is the same.
void SyncService::adopt_sync_location(SyncLocation location, bool forget_state) {
  if (forget_state) {
    hosts_->update([](hosts::HostData& d) { hosts::clear_sync_state(d); });
    synced_revision_.reset();
    devices_.clear();
    problems_.clear();
  }
  attention_.reset();
  location_ = location;
  if (std::holds_alternative<phase::Off>(phase_)) phase_ = phase::Waiting{};
  // kept_agreement reads location_, so the event can be built only after that is set.
  emit(event::LocationChanged{std::move(location), kept_agreement()});
  notify();
  request_sync();
}

bool SyncService::sync_available() const {
  return context_ && hosts_->keychain_available();
}

ServiceStatus SyncService::sync_status() const {
  ServiceStatus s;
  s.phase = phase_;
  s.devices = devices_;
  s.problems = problems_;
  if (context_) s.device = context_->device;
  s.location = location_;
  s.attention = attention_;
  s.available = sync_available();
  s.busy = round_running_ || busy_;
  return s;
}

SyncStatus SyncService::status() const {
  const ServiceStatus s = sync_status();
  SyncStatus out;
  out.state = run_state_of(s.phase);
  out.attention = s.attention;
  out.this_device = s.device;
  for (const auto& d : s.devices) {
    SyncDevice device{d.device.text, d.name, d.platform, d.app, static_cast<std::int64_t>(d.sealed_ms), {}};
    // If several problems name one device, the last one's reason stays.
    for (const auto& p : s.problems)
      if (p.device == d.device.text) device.problem = p.reason;
    out.devices.push_back(std::move(device));
  }
  out.location = s.location;
  out.available = s.available;
  out.busy = s.busy;
  return out;
}

std::uint64_t SyncService::observe(std::function<void()> changed) {
  // The counter is shared with subscribe, so an id passed to the wrong one of unobserve and
  // unsubscribe erases nothing.
  observers_.emplace(next_id_, std::move(changed));
  return next_id_++;
}

void SyncService::unobserve(std::uint64_t id) {
  observers_.erase(id);
}

std::uint64_t SyncService::subscribe(std::function<void(const SyncEvent&)> handler) {
  subscribers_.emplace(next_id_, std::move(handler));
  return next_id_++;
}

void SyncService::unsubscribe(std::uint64_t id) {
  subscribers_.erase(id);
}

void SyncService::notify() {
  // A copy: an observer may end its own observation.
  auto observers = observers_;
  // An observer removed during this pass is still called in it; one added waits for the next.
  for (auto& [id, fn] : observers) fn();
}

void SyncService::emit(const SyncEvent& event) {
  auto subscribers = subscribers_;
  for (auto& [id, fn] : subscribers) fn(event);
}

SyncTask<std::string> SyncService::request_setup_code() {
  if (!sync_available()) return SyncTask<std::string>::refused(error::Unavailable{});
  if (!location_ || std::holds_alternative<loc::Folder>(*location_))
    return SyncTask<std::string>::refused(error::NoLogin{});
  if (auto url = unagreed_in_clear(*location_)) return SyncTask<std::string>::refused(error::LoginInClear{*url});
  auto [task, promise] = SyncTask<std::string>::pending();
  // The job takes copies and shared pointers, not the service, because it runs off the UI thread
  // and may outlive it. busy_ is left alone, so a round can run meanwhile.
  auto job = [worker = worker_, config = *context_, location = *location_,
              secrets = hosts_->secret_store()]() -> Outcome<std::string> {
    JobContext context{*worker, config, location, secrets, nullptr};
    std::move_only_function<Outcome<std::string>(JobContext&)> step = [](JobContext& j) {
      return j.worker.sync_worker_setup_code(*j.store, *j.secrets, j.location);
    };
    return run_sync_job<std::string>(context, std::nullopt, true, step);
  };
  runtime_.background<Outcome<std::string>>(
      std::move(job), [promise](Outcome<std::string> code) { promise.complete(std::move(code)); });
  return std::move(task);
}

// --- rounds ---

void SyncService::request_sync() {
  // However many requests arrive meanwhile, they collapse into one further round.
  if (round_running_ || busy_) {
    pending_ = true;
    return;
  }
  if (!context_ || !location_) return;
  if (!sync_available()) {
    phase_ = phase::Failed{error::Unavailable{}};
    notify();
    return;
  }
  // This attempt covers the change the timer was waiting to send.
  debounce_.cancel();
  if (auto url = unagreed_in_clear(*location_)) {
    // The stored login would cross the network readable by anyone on the way: the round
    // waits for the user's yes, or for another address.
    const SyncAttention waits = attention::LoginInClear{*url};
    if (std::holds_alternative<phase::Syncing>(phase_) || std::holds_alternative<phase::Off>(phase_))
      phase_ = phase::Waiting{};
    // The event goes out once per question; asking again while the same one is open only notifies.
    if (!same_attention(attention_, waits)) {
      attention_ = waits;
      emit(event::Attention{waits});
    }
    notify();
    return;
  }
  RoundStart start{*context_, *location_, hosts_, agree_to_deletions_, rejoin_};
  // Each yes holds for one round: it is copied into the start above, then cleared, so a later mass
  // deletion or removal asks again.
  agree_to_deletions_ = false;
  rejoin_ = false;
  phase_ = phase::Syncing{};
  round_running_ = true;
  const std::uint64_t number = ++round_number_;
  // round_running_ is already set, so an observer that requests a sync from here marks it pending
  // instead of starting a second round.
  notify();
  worker_->sync_round_task(std::move(start), [weak = weak_from_this(), number](RoundReport report) {
    auto self = weak.lock();
    // The number ties a report to its round; one from any other round is dropped.
    if (!self || !self->round_running_ || self->round_number_ != number) return;
    self->round_finished(std::move(report));
  });
}

void SyncService::hosts_changed() {
  const std::uint64_t revision = hosts_->revision();
  if (revision == seen_revision_) return;
  seen_revision_ = revision;
  if (!location_) return;
  // Assigning the new token cancels the previous timer, so two changes closer together than
  // kDebounceMs give one round, timed from the second. The question is checked when the timer
  // fires, as one may have come up since.
  debounce_ = runtime_.after(kDebounceMs, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (self && !self->attention_) self->request_sync();
  });
}

void SyncService::round_finished(RoundReport report) {
  round_running_ = false;
  last_round_end_ = runtime_.now();
  if (auto* done = std::get_if<report::Done>(&report)) {
    phase_ = phase::Synced{runtime_.wall_ms()};
    devices_ = std::move(done->devices);
    problems_ = std::move(done->problems);
    // The revision comes from the report, not from the store as it is now; sync_before_quit
    // compares the two to see whether anything is unsent.
    synced_revision_ = done->revision;
  } else if (auto* failed = std::get_if<report::Failed>(&report)) {
    phase_ = phase::Failed{std::move(failed->error)};
  } else {
    auto& stopped = std::get<report::Attention>(report);
    if (std::holds_alternative<phase::Syncing>(phase_)) phase_ = phase::Waiting{};
    if (!same_attention(attention_, stopped.attention)) {
      attention_ = stopped.attention;
      emit(event::Attention{stopped.attention});
    }
  }
  notify();
  // Cleared before the request, because request_sync may set it again, and clearing it afterwards
  // would lose that. With a question open the pending request is dropped.
  const bool pending = std::exchange(pending_, false);
  if (pending && !attention_) request_sync();
  // A change made while the round ran starts one more, and a quit waits for that too.
  if (!round_running_) end_quit_wait();
}

void SyncService::job_finished() {
  busy_ = false;
  notify();
  const bool pending = std::exchange(pending_, false);
  if (pending && !attention_) request_sync();
}

void SyncService::sync_now() {
  // Clearing the question lets the round try again; if the cause remains, it is raised anew, with
  // its event.
  attention_.reset();
  request_sync();
}

void SyncService::agree_to_mass_delete() {
  // Starts nothing by itself: the caller follows with request_sync, and that round carries the
  // yes. agree_to_rejoin works the same way.
  agree_to_deletions_ = true;
  attention_.reset();
}

void SyncService::agree_to_rejoin() {
  rejoin_ = true;
  attention_.reset();
}

void SyncService::agree_to_login_in_clear(std::string url) {
  agreed_in_clear_.insert(std::move(url));
  const auto kept = kept_agreement();
  // With no location, or one whose address is not agreed to, the yes is just remembered.
  if (!kept) return;
  emit(event::LocationChanged{*location_, kept});
  if (attention_ && std::holds_alternative<attention::LoginInClear>(*attention_)) {
    attention_.reset();
    notify();
    request_sync();
  }
}

std::optional<std::string> SyncService::unagreed_in_clear(const SyncLocation& location) const {
  return login_in_clear_unagreed(location, agreed_in_clear_);
}

std::optional<std::string> SyncService::kept_agreement() const {
  if (!location_) return std::nullopt;
  const auto* dav = std::get_if<loc::WebDav>(&*location_);
  if (dav == nullptr || !agreed_in_clear_.contains(dav->url)) return std::nullopt;
  return dav->url;
}

void SyncService::sync_if_stale() {
  if (attention_) return;
  // A failed round counts as well, so failures are not retried here before kStaleAfterMs has
  // passed.
  if (last_round_end_ && runtime_.now() - *last_round_end_ < std::chrono::milliseconds(kStaleAfterMs)) return;
  request_sync();
}

// Nothing returned means the program can quit at once. Otherwise the task completes when the
// rounds end or the time limit passes, whichever is first.
std::optional<SyncTask<void>> SyncService::sync_before_quit() {
  if (!location_ || attention_ || !sync_available()) return std::nullopt;
  if (!round_running_) {
    // A round could only be marked pending behind the job, which leaves none to wait for.
    if (busy_) return std::nullopt;
    if (synced_revision_ && *synced_revision_ == hosts_->revision()) return std::nullopt;
    request_sync();
  }
  // request_sync may have stopped at a question instead of starting a round.
  if (!round_running_) return std::nullopt;
  end_quit_wait();
  auto [task, promise] = SyncTask<void>::pending();
  quit_wait_ = promise;
  // The round's end wakes the wait (round_finished); this only bounds it.
  quit_timer_ = runtime_.after(kQuitLimitMs, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    // A store may be blocked on a slow request; the program must still end. The
    // location stays whole, as every file is written at once or not at all.
    if (self->round_running_ && self->context_ && self->context_->stop) self->context_->stop->store(true);
    self->end_quit_wait();
  });
  return std::move(task);
}

void SyncService::end_quit_wait() {
  quit_timer_.cancel();
  // Emptied before completing, so a second call, even from the completion itself, finds nothing to
  // complete.
  if (auto wait = std::exchange(quit_wait_, std::nullopt)) wait->complete({});
}

// Only a mass deletion and a removal are put as questions here; other kinds of attention give the
// empty answer.
SyncQuestion SyncService::waiting_question() const {
  if (!attention_) return std::monostate{};
  if (const auto* mass = std::get_if<attention::MassDelete>(&*attention_))
    return SyncWaitsForMassDelete{mass->count, mass->of};
  if (std::holds_alternative<attention::Removed>(*attention_)) return SyncWaitsForRejoin{};
  return std::monostate{};
}

// True means quit_ will be called once the wait ends; on false it is not called, and the caller
// goes on quitting.
bool SyncService::run_pending_sync_task() {
  auto wait = sync_before_quit();
  if (!wait) return false;
  wait->then([quit = quit_](Outcome<void>) {
    if (quit) quit();
  });
  return true;
}

// --- the success updates of the operations ---

void SyncService::sync_turned_off() {
  hosts_->update([](hosts::HostData& d) { hosts::clear_sync_state(d); });
  location_.reset();
  // Setting sync up again later asks anew about logins in the clear.
  agreed_in_clear_.clear();
  phase_ = phase::Off{};
  attention_.reset();
  devices_.clear();
  problems_.clear();
  synced_revision_.reset();
  // A debounce timer still armed needs no cancelling: request_sync finds no location and starts no
  // round.
  pending_ = false;
  emit(event::TurnedOff{});
  notify();
}

void SyncService::forget_sync_device(const std::string& id) {
  // Changes only the list held here; the next finished round replaces it with its own.
  std::erase_if(devices_, [&](const sync::OtherDevice& d) { return d.device.text == id; });
  notify();
}

}  // namespace korvane::sync_service
