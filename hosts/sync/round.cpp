#include "hosts/sync/round.h"

#include <set>

#include "hosts/data/store_ops.h"
#include "hosts/sync/finish.h"

namespace korvane::hosts::sync_worker {

namespace {

constexpr int kAttempts = 3;

std::vector<std::uint8_t> bytes_of(const sync::SyncState& state) {
  const std::string text = sync::encode_sync_state(state);
  return {text.begin(), text.end()};
}

RoundReport failed(SyncError::Kind kind, std::string text = {}) {
  SyncError error = SyncError::plain(kind);
  error.text = std::move(text);
  return round_report::Failed{std::move(error)};
}

struct RoundTask : std::enable_shared_from_this<RoundTask> {
  std::shared_ptr<RoundHost> host;
  SyncWorkerConfig config;
  sync::SyncLocation location;
  bool agree_mass_delete = false;
  bool rejoin = false;
  std::move_only_function<void(RoundReport)> done;

  bool is_remote = false;
  std::shared_ptr<Secrets> secrets;
  std::shared_ptr<sync::SyncStore> store;
  int attempt = 0;

  // One attempt's values.
  std::optional<Gathered> gathered;
  std::optional<std::expected<RoundOutput, SyncError>> output;
  std::vector<std::uint8_t> state_bytes;
  std::optional<Finished> finished;
  std::vector<std::uint8_t> written_bytes;
  std::vector<sync::SecretMark> absent;

  void end(RoundReport report) {
    gathered.reset();
    output.reset();
    finished.reset();
    auto callback = std::move(done);
    host.reset();
    if (callback) callback(std::move(report));
  }

  void start() {
    is_remote = !std::holds_alternative<sync::location::Folder>(location);
    secrets = host->secret_store();
    if (!secrets) return end(failed(SyncError::Kind::unavailable));
    auto opened = std::make_shared<std::optional<std::expected<std::shared_ptr<sync::SyncStore>, SyncError>>>();
    host->run_in_background([opened, config = config, location = location,
                             secrets = secrets] { *opened = sync_worker_open(config, location, nullptr, *secrets); },
                            [self = shared_from_this(), opened] {
                              if (!**opened) return self->end(round_status_of((*opened)->error(), self->is_remote));
                              self->store = std::move(***opened);
                              self->next_attempt();
                            });
  }

  void next_attempt() {
    gathered.reset();
    output.reset();
    finished.reset();
    if (attempt >= kAttempts) return end(failed(SyncError::Kind::busy));
    ++attempt;
    gathered = host->gather();
    if (!gathered) return end(failed(SyncError::Kind::unavailable));
    auto result = std::make_shared<std::optional<std::expected<RoundOutput, SyncError>>>();
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    auto collected = std::make_shared<CollectedRecords>();
    host->run_in_background(
        [result, bytes, collected, rows = std::move(gathered->rows), store = store, secrets = secrets,
         state = std::move(gathered->state), agree = agree_mass_delete]() mutable {
          *collected = collect_sync_records(*rows);
          rows.reset();  // the copy goes here, off the UI thread
          *result = sync_worker_run(*store, *secrets, *collected, state, agree);
          // The new state is encoded here, off the UI thread.
          if (**result) *bytes = bytes_of((**result)->outcome.state);
        },
        [self = shared_from_this(), result, bytes, collected] {
          self->gathered->collected = std::move(*collected);
          self->output = std::move(*result);
          self->state_bytes = std::move(*bytes);
          self->after_merge();
        });
  }

  void after_merge() {
    if (!*output) return end(round_status_of(output->error(), is_remote));
    RoundOutput& out = **output;
    if (out.outcome.removed && !rejoin) return end(round_report::Attention{{SyncAttention::Kind::removed, 0, 0}});
    absent = absent_not_brought(out);
    auto applied = host->apply_changes(std::move(out.outcome.apply), state_bytes, gathered->collected);
    if (!applied) return end(failed(SyncError::Kind::unavailable));
    if (!*applied) {
      if (applied->error().kind == ApplyError::Kind::stale) return next_attempt();
      return end(failed(SyncError::Kind::not_saved, applied->error().text));
    }
    auto result = std::make_shared<std::optional<Finished>>();
    auto written = std::make_shared<std::vector<std::uint8_t>>();
    host->run_in_background(
        [result, written,
         job = FinishJob{std::move(**applied), secrets, gathered->keys_folder, store, std::move(out.key_ring),
                         config.device, std::move(out.outcome.state)}]() mutable {
          *result = finish_sync_round(std::move(job));
          if ((*result)->seal) {
            if (const auto* w = std::get_if<sync::seal_outcome::Written>(&*(*result)->seal))
              *written = bytes_of(w->state);
          }
        },
        [self = shared_from_this(), result, written] {
          self->finished = std::move(*result);
          self->written_bytes = std::move(*written);
          self->after_finish();
        });
  }

  // A secret the round brings or takes away is missing no longer, or no longer by this stamp.
  static std::vector<sync::SecretMark> absent_not_brought(RoundOutput& out) {
    std::set<sync::RecordKey> touched;
    for (const auto& item : out.outcome.apply) touched.insert(sync::key_of_item(item));
    std::vector<sync::SecretMark> kept = std::move(out.absent);
    std::erase_if(kept, [&](const sync::SecretMark& mark) { return touched.contains(mark.key); });
    return kept;
  }

  void after_finish() {
    finished->report.absent = std::move(absent);
    if (!host->record_secrets(finished->report)) return end(failed(SyncError::Kind::unavailable));
    const auto& seal = finished->seal;
    if (!seal) return end(round_status_of(SyncError::of(seal.error()), is_remote));
    if (std::holds_alternative<sync::seal_outcome::Conflict>(*seal)) return next_attempt();
    if (std::holds_alternative<sync::seal_outcome::Written>(*seal)) {
      auto saved = host->save_state(written_bytes);
      if (!saved) return end(failed(SyncError::Kind::unavailable));
      if (!*saved) return end(failed(SyncError::Kind::state_not_saved, saved->error()));
    }
    round_report::Done report{(*output)->outcome.devices, gathered->collected.sync_revision, {}};
    for (const auto& notice : (*output)->outcome.notices) {
      if (const auto* problem = std::get_if<sync::notice::DeviceFileProblem>(&notice))
        report.problems.push_back(*problem);
    }
    end(std::move(report));
  }
};

}  // namespace

RoundReport round_status_of(const SyncError& error, bool is_remote) {
  using Kind = SyncAttention::Kind;
  auto attention = [](Kind kind, std::uint32_t count = 0, std::uint32_t of = 0) {
    return RoundReport{round_report::Attention{{kind, count, of}}};
  };
  if (error.kind == SyncError::Kind::no_keyring) return attention(Kind::needs_password);
  if (error.kind == SyncError::Kind::no_login) return attention(Kind::login_refused);
  if (error.kind == SyncError::Kind::sync) {
    switch (error.format.code) {
      case sync::SyncErrorCase::needs_password: return attention(Kind::needs_password);
      case sync::SyncErrorCase::vault_replaced: return attention(Kind::vault_replaced);
      case sync::SyncErrorCase::mass_delete:
        return attention(Kind::mass_delete, static_cast<std::uint32_t>(error.format.number),
                         static_cast<std::uint32_t>(error.format.of));
      case sync::SyncErrorCase::unauthorized:
        if (is_remote) return attention(Kind::login_refused);
        break;
      default: break;
    }
  }
  return round_report::Failed{error};
}

void sync_round_task(std::shared_ptr<RoundHost> host, SyncWorkerConfig config, sync::SyncLocation location,
                     bool agree_mass_delete, bool rejoin, std::move_only_function<void(RoundReport)> done) {
  auto task = std::make_shared<RoundTask>();
  task->host = std::move(host);
  task->config = std::move(config);
  task->location = std::move(location);
  task->agree_mass_delete = agree_mass_delete;
  task->rejoin = rejoin;
  task->done = std::move(done);
  task->start();
}

Gathered gather_for_round(const HostData& data) {
  return {std::make_shared<HostData>(sync_rows_of(data)), {}, data.sync_state, data.keys_folder};
}

std::expected<void, std::string> save_round_state(HostData& data, const std::vector<std::uint8_t>& state) {
  if (data.sync_state == state) return {};  // the same state is not written again
  return set_sync_state(data, state);
}

}  // namespace korvane::hosts::sync_worker
