#pragma once

// The in-memory rows that a change of the hosts data may touch, kept before it runs and put
// back when the database refuses its writes, so that memory never shows what a restart
// would lose. Temporary hosts are in it too: a credential removal releases them, and a
// refused change must release none.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "hosts/data/host_data.h"

namespace korvane::hosts {

class RowsSnapshot {
 public:
  explicit RowsSnapshot(const HostData& data);

  // Puts the rows back (once); neither the change counter nor the observers are told.
  void restore(HostData& data);

 private:
  std::vector<Group> groups_;
  std::vector<Host> hosts_, temporary_hosts_;
  std::vector<Credential> credentials_;
  std::vector<Forward> forwards_;
  std::vector<SnippetCategory> snippet_categories_;
  std::vector<Snippet> snippets_;
  std::vector<AiProvider> ai_providers_;
  std::vector<Id> recent_;
  std::map<std::pair<Id, Side>, std::vector<std::string>> bookmarks_;
  std::map<std::tuple<Id, Side, std::string>, BookmarkOrder> bookmark_orders_;
  std::set<PendingMark> pending_;
  std::map<std::pair<std::string, std::string>, std::int64_t> secret_edits_;
  std::size_t secret_jobs_ = 0;
  NextIds next_;
};

}  // namespace korvane::hosts
