#include "hosts/data/all_or_nothing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "hosts/data/store_ops.h"
#include "hosts/data/store_support.h"

namespace korvane::hosts {
namespace {

// What a change may touch in memory, kept to be put back when its records are refused.
struct Before {
  std::vector<Group> groups;
  std::vector<Host> hosts;
  std::vector<Credential> credentials;
  std::set<PendingMark> pending;
  std::map<std::pair<std::string, std::string>, std::int64_t> secret_edits;
  std::size_t secret_jobs = 0;
  NextIds next;

  explicit Before(const HostData& d)
      : groups(d.groups),
        hosts(d.hosts),
        credentials(d.credentials),
        pending(d.pending),
        secret_edits(d.secret_edits),
        secret_jobs(d.secret_jobs.size()),
        next(d.next) {}

  void restore(HostData& d) {
    d.groups = std::move(groups);
    d.hosts = std::move(hosts);
    d.credentials = std::move(credentials);
    d.pending = std::move(pending);
    d.secret_edits = std::move(secret_edits);
    // A secret queued for a record that is not saved would be left in the keychain.
    if (d.secret_jobs.size() > secret_jobs)
      d.secret_jobs.erase(d.secret_jobs.begin() + static_cast<std::ptrdiff_t>(secret_jobs), d.secret_jobs.end());
    d.next = next;
    d.host_index.forget();
    // The observers are still told: what they saw while the change ran is gone.
    ++d.change_counter;
    queue_change(d);
  }
};

}  // namespace

bool is_refusal(const DataEvent& event) {
  return std::holds_alternative<NotSavedNotice>(event);
}

AllOrNothing change_all_or_nothing(HostData& d, const std::function<void()>& change) {
  Before before(d);
  const bool began = begin_store_transaction(d);
  AllOrNothing out;
  out.notices = store_detail::collecting_notices(d, [&] {
    change();
    if (!began) return;
    const auto& so_far = *d.notice_collector;
    if (std::any_of(so_far.begin(), so_far.end(), is_refusal))
      abort_store_transaction(d);
    else
      end_store_transaction(d);  // a failed COMMIT is a refusal too
  });
  if (std::none_of(out.notices.begin(), out.notices.end(), is_refusal)) return out;
  before.restore(d);
  out.saved = false;
  std::erase_if(out.notices, [](const DataEvent& e) { return !is_refusal(e); });
  return out;
}

}  // namespace korvane::hosts
