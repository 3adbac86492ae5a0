#include "hosts/data/all_or_nothing.h"

#include <algorithm>
#include <variant>

#include "hosts/data/rows_snapshot.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/store_support.h"

namespace korvane::hosts {

bool is_refusal(const DataEvent& event) {
  return std::holds_alternative<NotSavedNotice>(event);
}

AllOrNothing change_all_or_nothing(HostData& d, const std::function<void()>& change) {
  RowsSnapshot before(d);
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
  // The observers are still told, because the rows they saw while the change ran are gone.
  ++d.change_counter;
  queue_change(d);
  out.saved = false;
  std::erase_if(out.notices, [](const DataEvent& e) { return !is_refusal(e); });
  return out;
}

}  // namespace korvane::hosts
