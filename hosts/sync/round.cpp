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

RoundReport failed(SyncError error) {
  return report::Failed{std::move(error)};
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

  void end(RoundReport outcome) {
    gathered.reset();
    output.reset();
    finished.reset();
    auto callback = std::move(done);
    host.reset();
    if (callback) callback(std::move(outcome));
  }

  void start() {
    is_remote = !std::holds_alternative<sync::location::Folder>(location);
    secrets = host->secret_store();
    if (!secrets) return end(failed(error::Unavailable{}));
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
    if (attempt >= kAttempts) return end(failed(error::Busy{}));
    ++attempt;
    gathered = host->gather();
    if (!gathered) return end(failed(error::Unavailable{}));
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
    if (out.outcome.removed && !rejoin) return end(report::Attention{attention::Removed{}});
    absent = absent_not_brought(out);
    auto applied = host->apply_changes(std::move(out.outcome.apply), state_bytes, gathered->collected);
    if (!applied) return end(failed(error::Unavailable{}));
    if (!*applied) {
      if (applied->error().kind == ApplyError::Kind::stale) return next_attempt();
      return end(failed(error::NotSaved{applied->error().text}));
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
    const auto& seal = finished->seal;
    std::optional<std::vector<std::uint8_t>> state;
    if (seal && std::holds_alternative<sync::seal_outcome::Written>(*seal)) state = std::move(written_bytes);
    auto closed = host->close_round(finished->report, state);
    if (!closed) return end(failed(error::Unavailable{}));
    if (!seal) return end(round_status_of(store_error(seal.error()), is_remote));
    if (std::holds_alternative<sync::seal_outcome::Conflict>(*seal)) return next_attempt();
    if (!*closed) return end(failed(error::StateNotSaved{closed->error()}));
    report::Done summary{(*output)->outcome.devices, gathered->collected.sync_revision, {}};
    for (const auto& notice : (*output)->outcome.notices) {
      if (const auto* problem = std::get_if<sync::notice::DeviceFileProblem>(&notice))
        summary.problems.push_back(*problem);
    }
    end(std::move(summary));
  }
};

}  // namespace

RoundReport round_status_of(const SyncError& error, bool is_remote) {
  auto waits = [](SyncAttention attention) { return RoundReport{report::Attention{std::move(attention)}}; };
  if (std::holds_alternative<error::NoKeyring>(error)) return waits(attention::NeedsPassword{});
  if (std::holds_alternative<error::NoLogin>(error)) return waits(attention::LoginRefused{});
  if (const auto* store = std::get_if<error::Sync>(&error)) {
    const sync::SyncFormatError& format = store->failure;
    switch (format.code) {
      case sync::SyncErrorCase::needs_password: return waits(attention::NeedsPassword{});
      case sync::SyncErrorCase::vault_replaced: return waits(attention::VaultReplaced{});
      case sync::SyncErrorCase::mass_delete:
        return waits(
            attention::MassDelete{static_cast<std::uint32_t>(format.number), static_cast<std::uint32_t>(format.of)});
      case sync::SyncErrorCase::unauthorized:
        if (is_remote) return waits(attention::LoginRefused{});
        break;
      default: break;
    }
  }
  return report::Failed{error};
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

std::expected<void, std::string> close_round_in(HostData& data, const SecretsReport& report,
                                                const std::optional<std::vector<std::uint8_t>>& state) {
  record_secret_report(data, report);
  if (!state || data.sync_state == *state) return {};  // the same state is not written again
  return set_sync_state(data, *state);
}

}  // namespace korvane::hosts::sync_worker
