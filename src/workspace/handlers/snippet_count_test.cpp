#include "workspace/handlers/snippet_count.h"

#include <gtest/gtest.h>

#include "hosts/data/store_ops.h"

namespace korvane::workspace {
namespace {

TEST(SnippetCount, CountsTheCategoryAndEverythingBelowIt) {
  hosts::HostData d = hosts::empty_hosts_data();
  const hosts::Id top = hosts::add_snippet_category(d, "top", std::nullopt);
  const hosts::Id mid = hosts::add_snippet_category(d, "mid", top);
  const hosts::Id deep = hosts::add_snippet_category(d, "deep", mid);
  const hosts::Id sibling = hosts::add_snippet_category(d, "sibling", std::nullopt);
  const hosts::Id empty = hosts::add_snippet_category(d, "empty", std::nullopt);
  auto snippet = [&](std::optional<hosts::Id> category) {
    hosts::add_snippet(d, hosts::SnippetDraft{category, hosts::ScopeEveryHost{}, "s", "ls", false});
  };
  snippet(top);
  snippet(deep);
  snippet(deep);
  snippet(sibling);
  snippet(std::nullopt);
  struct Case {
    hosts::Id category;
    std::size_t count;
  };
  for (const auto& c : {Case{top, 3}, Case{mid, 2}, Case{deep, 2}, Case{sibling, 1}, Case{empty, 0}, Case{999, 0}})
    EXPECT_EQ(count_category_snippets(d, c.category), c.count) << c.category;
  // Parent links that form a loop still end.
  for (auto& c : d.snippet_categories)
    if (c.id == top) c.parent_id = deep;
  EXPECT_EQ(count_category_snippets(d, mid), 3u);
}

}  // namespace
}  // namespace korvane::workspace
