#include "hosts/data/store_ops.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "hosts/data/host_edit.h"
#include "hosts/data/store_support.h"
#include "hosts/database/host_writers.h"
#include "hosts/database/sqlite.h"
#include "hosts/database/writers.h"
#include "hosts/model/host_rules.h"
#include "hosts/model/ids.h"

namespace korvane::hosts {

using namespace store_detail;

void queue_change(HostData& d) {
  d.changes.push_back(ChangeNotice{});
}

void finish_data_change(HostData& d, DataEvent event) {
  if (d.batch && std::find(d.batch->events.begin(), d.batch->events.end(), event) == d.batch->events.end())
    d.batch->events.push_back(event);
  if (d.notice_collector && !std::holds_alternative<ForwardEndpointsChanged>(event)) {
    d.notice_collector->push_back(std::move(event));
    return;
  }
  d.events.push_back(std::move(event));
}

bool begin_store_transaction(HostData& d) {
  if (d.batch) return false;
  bool began = d.db && d.db->exec("BEGIN").has_value();
  d.batch = StoreBatch{began, {}};
  return true;
}

void end_store_transaction(HostData& d) {
  if (!d.batch) return;
  if (d.batch->has_transaction && d.db) {
    auto r = d.db->exec("COMMIT");
    if (!r) {
      (void)d.db->exec("ROLLBACK");
      d.batch.reset();
      finish_data_change(d, NotSavedNotice{StoreOperation::batch, r.error().message});
      return;
    }
  }
  d.batch.reset();
}

void abort_store_transaction(HostData& d) {
  if (!d.batch) return;
  if (d.batch->has_transaction && d.db) (void)d.db->exec("ROLLBACK");
  d.batch.reset();
}

void add_legacy_server(HostData& d, std::string address, std::uint16_t port) {
  if (!d.legacy_servers.insert(LegacyServer{address, port}).second) return;
  write_through(d, StoreOperation::legacy_server, [&](Db& db) { return write_legacy_server(db, address, port); });
  changed(d);
}

void mark_sync_edit(HostData& d, const RecordKind& kind, const std::string& id) {
  auto& stamp = d.secret_edits[{kind.name, id}];
  stamp = next_edit_stamp(stamp);
  d.secrets_absent.erase({kind.name, id});
  ++d.change_counter;
  // A local edit supersedes a received value still waiting to be stored.
  clear_pending_mark(d, kind, id);
  if (d.db) (void)write_secret_edit(*d.db, kind.name, id, stamp);
}

std::expected<void, std::string> set_sync_state(HostData& d, std::vector<std::uint8_t> state) {
  d.sync_state = std::move(state);
  if (!d.db) return {};
  auto r = write_sync_state(*d.db, *d.sync_state);
  if (!r) return std::unexpected(r.error().message);
  return {};
}

void clear_sync_state(HostData& d) {
  d.sync_state.reset();
  d.pending.clear();
  d.secrets_absent.clear();
  if (d.db) (void)d.db->exec("DELETE FROM sync_state; DELETE FROM sync_pending;");
}

void clear_pending_mark(HostData& d, const RecordKind& kind, const std::string& id) {
  if (d.pending.erase(PendingMark{kind, id}) == 0 || !d.db) return;
  (void)set_sync_pending(*d.db, kind.name, id, false);
}

}  // namespace korvane::hosts
