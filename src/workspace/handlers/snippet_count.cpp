#include "workspace/handlers/snippet_count.h"

#include <algorithm>

#include "hosts/data/moves.h"

namespace korvane::workspace {

std::size_t count_category_snippets(const hosts::HostData& data, hosts::Id category_id) {
  std::vector<hosts::Id> ids = hosts::category_subtree(data, category_id);
  ids.push_back(category_id);
  return static_cast<std::size_t>(
      std::count_if(data.snippets.begin(), data.snippets.end(), [&](const hosts::Snippet& s) {
        return s.category_id && std::find(ids.begin(), ids.end(), *s.category_id) != ids.end();
      }));
}

}  // namespace korvane::workspace
