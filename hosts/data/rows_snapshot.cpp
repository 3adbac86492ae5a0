/*
 * Keeps copies of the row containers and moves them back on restore, so a snapshot is spent after
 * one use. Secret jobs are remembered by count alone, which holds as long as the queue only grows
 * at its end between the two calls.
 */
#include "hosts/data/rows_snapshot.h"

namespace korvane::hosts {

RowsSnapshot::RowsSnapshot(const HostData& d)
    : groups_(d.groups),
      hosts_(d.hosts),
      temporary_hosts_(d.temporary_hosts),
      credentials_(d.credentials),
      forwards_(d.forwards),
      snippet_categories_(d.snippet_categories),
      snippets_(d.snippets),
      ai_providers_(d.ai_providers),
      recent_(d.recent),
      bookmarks_(d.bookmarks),
      bookmark_orders_(d.bookmark_orders),
      pending_(d.pending),
      secret_edits_(d.secret_edits),
      secret_jobs_(d.secret_jobs.size()),
      next_(d.next) {}

void RowsSnapshot::restore(HostData& d) {
  d.groups = std::move(groups_);
  d.hosts = std::move(hosts_);
  d.temporary_hosts = std::move(temporary_hosts_);
  d.credentials = std::move(credentials_);
  d.forwards = std::move(forwards_);
  d.snippet_categories = std::move(snippet_categories_);
  d.snippets = std::move(snippets_);
  d.ai_providers = std::move(ai_providers_);
  d.recent = std::move(recent_);
  d.bookmarks = std::move(bookmarks_);
  d.bookmark_orders = std::move(bookmark_orders_);
  d.pending = std::move(pending_);
  d.secret_edits = std::move(secret_edits_);
  // A secret queued for a record that is not saved would be left in the keychain.
  if (d.secret_jobs.size() > secret_jobs_)
    d.secret_jobs.erase(d.secret_jobs.begin() + static_cast<std::ptrdiff_t>(secret_jobs_), d.secret_jobs.end());
  // Ids handed out since the snapshot become free again, which is right because the rows that used
  // them are gone too.
  d.next = next_;
  // The index may describe the rows just replaced, so it must not outlive them.
  d.host_index.forget();
}

}  // namespace korvane::hosts
