#include "hosts/sync/round.h"

#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/callback_coro.h"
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

// The marks of missing secrets that still hold once the round is applied. A record the
// round writes or removes brings its own secret or takes it away, and its mark names the
// edit time the record had before the round, so that mark is dropped.
std::vector<sync::SecretMark> absent_not_brought(RoundOutput& out) {
  std::set<sync::RecordKey> touched;
  for (const auto& item : out.outcome.apply) touched.insert(sync::key_of_item(item));
  std::vector<sync::SecretMark> kept = std::move(out.absent);
  std::erase_if(kept, [&](const sync::SecretMark& mark) { return touched.contains(mark.key); });
  return kept;
}

report::Done done_of(const RoundOutput& output, const CollectedRecords& collected) {
  report::Done summary{output.outcome.devices, collected.sync_revision, {}};
  for (const auto& notice : output.outcome.notices) {
    if (const auto* problem = std::get_if<sync::notice::DeviceFileProblem>(&notice))
      summary.problems.push_back(*problem);
  }
  return summary;
}

// Runs `job` off the UI thread through the host and goes on with its value on the UI
// thread. When the host is gone, it drops the job's answer, and the round's coroutine frame
// is destroyed with it instead of resuming.
template <class Job>
auto off_thread(std::shared_ptr<RoundHost> host, Job job) {
  using T = std::invoke_result_t<Job&>;
  return base::resumed_by<T>([host = std::move(host), job = std::move(job)](base::Resume<T> resume) mutable {
    auto value = std::make_shared<std::optional<T>>();
    host->run_in_background([value, job = std::move(job)]() mutable { value->emplace(job()); },
                            [value, resume = std::move(resume)]() mutable { resume(std::move(**value)); });
  });
}

// What the merge job hands back: the rows collected, the merge, and its state encoded.
struct Merged {
  CollectedRecords collected;
  std::expected<RoundOutput, SyncError> output;
  std::vector<std::uint8_t> state_bytes;
};

Merged collect_and_merge(std::shared_ptr<HostData> rows, sync::SyncStore& store, Secrets& secrets,
                         const std::optional<std::vector<std::uint8_t>>& state, bool agree_mass_delete) {
  CollectedRecords collected = collect_sync_records(*rows);
  rows.reset();  // the copy goes here, off the UI thread
  auto output = sync_worker_run(store, secrets, collected, state, agree_mass_delete);
  // The new state is encoded here, off the UI thread.
  std::vector<std::uint8_t> bytes = output ? bytes_of(output->outcome.state) : std::vector<std::uint8_t>{};
  return {std::move(collected), std::move(output), std::move(bytes)};
}

// What the finish job hands back: its report and seal, and a state it wrote, encoded.
struct Sealed {
  Finished finished;
  std::vector<std::uint8_t> written_bytes;
};

Sealed finish_and_encode(FinishJob job) {
  Sealed sealed{finish_sync_round(std::move(job)), {}};
  if (sealed.finished.seal) {
    if (const auto* w = std::get_if<sync::seal_outcome::Written>(&*sealed.finished.seal))
      sealed.written_bytes = bytes_of(w->state);
  }
  return sealed;
}

// Closes the round on the hosts data, and says how it ends; none when another writer
// replaced this computer's file meanwhile, and the attempt goes again.
std::optional<RoundReport> close_attempt(RoundHost& host, Sealed& sealed, const RoundOutput& out,
                                         const CollectedRecords& collected, bool is_remote) {
  const auto& seal = sealed.finished.seal;
  std::optional<std::vector<std::uint8_t>> state;
  if (seal && std::holds_alternative<sync::seal_outcome::Written>(*seal)) state = std::move(sealed.written_bytes);
  auto closed = host.close_round(sealed.finished.report, state);
  if (!closed) return failed(error::Unavailable{});
  if (!seal) return round_status_of(store_error(seal.error()), is_remote);
  if (std::holds_alternative<sync::seal_outcome::Conflict>(*seal)) return std::nullopt;
  if (!*closed) return failed(error::StateNotSaved{closed->error()});
  return done_of(out, collected);
}

// Opens the location, then makes up to three attempts. Each attempt gathers the rows,
// merges off the UI thread, applies, finishes off the UI thread and closes. When the hosts
// data changed under the merge, or another writer replaced this computer's file, the
// attempt starts again.
base::Detached run_round(std::shared_ptr<RoundHost> host, SyncWorkerConfig config, sync::SyncLocation location,
                         bool agree_mass_delete, bool rejoin, std::move_only_function<void(RoundReport)> done) {
  auto end = [&](RoundReport outcome) {
    host.reset();
    auto callback = std::move(done);
    if (callback) callback(std::move(outcome));
  };
  const bool is_remote = !std::holds_alternative<sync::location::Folder>(location);
  std::shared_ptr<Secrets> secrets = host->secret_store();
  if (!secrets) co_return end(failed(error::Unavailable{}));

  auto open =
      off_thread(host, [config, location, secrets] { return sync_worker_open(config, location, nullptr, *secrets); });
  auto opened = co_await open;
  if (!opened) co_return end(round_status_of(opened.error(), is_remote));
  std::shared_ptr<sync::SyncStore> store = std::move(*opened);

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::optional<Gathered> gathered = host->gather();
    if (!gathered) co_return end(failed(error::Unavailable{}));

    auto merge = off_thread(host, [rows = std::move(gathered->rows), store, secrets, state = std::move(gathered->state),
                                   agree = agree_mass_delete]() mutable {
      return collect_and_merge(std::move(rows), *store, *secrets, state, agree);
    });
    Merged merged = co_await merge;
    if (!merged.output) co_return end(round_status_of(merged.output.error(), is_remote));
    RoundOutput& out = *merged.output;
    if (out.outcome.removed && !rejoin) co_return end(report::Attention{attention::Removed{}});

    std::vector<sync::SecretMark> absent = absent_not_brought(out);
    auto applied = host->apply_changes(std::move(out.outcome.apply), merged.state_bytes, merged.collected);
    if (!applied) co_return end(failed(error::Unavailable{}));
    if (!*applied) {
      if (applied->error().kind == ApplyError::Kind::stale) continue;
      co_return end(failed(error::NotSaved{applied->error().text}));
    }

    auto finish = off_thread(
        host, [job = FinishJob{std::move(**applied), secrets, gathered->keys_folder, store, std::move(out.key_ring),
                               config.device, std::move(out.outcome.state)}]() mutable {
          return finish_and_encode(std::move(job));
        });
    Sealed sealed = co_await finish;
    sealed.finished.report.absent = std::move(absent);
    auto closed = close_attempt(*host, sealed, out, merged.collected, is_remote);
    if (closed) co_return end(std::move(*closed));
  }
  end(failed(error::Busy{}));
}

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
  run_round(std::move(host), std::move(config), std::move(location), agree_mass_delete, rejoin, std::move(done));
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
