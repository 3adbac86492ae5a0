#pragma once

// What the Relationships tab reads around a resource: the kinds that can relate to its kind,
// each listed in its namespace (pods by the resource's selector, a node's pods by the node),
// and a small cache that shows the relationships again without reading them when the user
// comes back to an unchanged resource within 30 seconds.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kubernetes/commands.h"
#include "kubernetes/relations.h"

namespace korvane::kubernetes {

std::vector<ResourceKind> related_kinds(ResourceKind kind);
// spec.selector as a label selector query: "app=web,tier in (a,b),!legacy"; none when it
// selects nothing or holds an operator the query cannot say.
std::optional<std::string> selector_query(const Json& object, ResourceKind kind);
// One listing per related kind, in order; none listed for a kind that cannot relate here.
std::vector<ListScope> relation_listings(const ResourceRef& resource, std::string_view context, const Json* own);
// The listed object of `resource` among `objects`, or none.
const Json* own_object(const std::vector<TaggedObject>& objects, const ResourceRef& resource);

class RelationCache {
 public:
  using Clock = std::chrono::steady_clock;
  // The objects stored for `resource`, when they are younger than 30 s and were read with the
  // same uid and resourceVersion as `own`; `own` replaces its stored copy.
  std::optional<std::vector<TaggedObject>> find(const ResourceRef& resource, const Json& own,
                                                Clock::time_point now) const;
  void store(const ResourceRef& resource, std::vector<TaggedObject> objects, Clock::time_point now);
  void forget(const ResourceRef& resource);
  void clear() { entries_.clear(); }

 private:
  friend struct RelationCacheWatch;  // the tests' look at how many it holds (testing/)
  struct Entry {
    std::string key;
    std::vector<TaggedObject> objects;
    Clock::time_point stored_at;
  };
  std::deque<Entry> entries_;
};

}  // namespace korvane::kubernetes
