#pragma once

// The Relationships tab: the relation graph read around the resource in view, drawn as its
// upstream and downstream columns beside the resource's own card and its configuration and
// storage references below, three cards a page. It reads the related kinds one listing at a
// time, builds the graph off the UI thread and keeps a small cache of what it read.

#include <QPointer>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/actions/payloads.h"
#include "kubernetes/listing.h"
#include "kubernetes/relations_load.h"

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace korvane::kubernetes {

class KubernetesDetails;

class RelationsTab {
 public:
  explicit RelationsTab(KubernetesDetails* view);

  QScrollArea* page() const { return page_; }

  // RefreshRelations, SetRelationPage, OpenRelationNode; false: not ours.
  bool apply(const app::KubernetesCommand& command);
  // The tab was opened, or the resource was read while it is open.
  void read_when_wanted();
  // The resource is read again (its own object goes into the list once read).
  void resource_reading();
  void resource_read(const Json& object);
  // Another resource is in view; the cache stays.
  void moved();
  // A save or a workload restart changed what was read.
  void forget_all();

  const RelationGraph& graph() const { return graph_; }

  void render();

 private:
  friend struct RelationsTabWatch;  // the tests' look at what it read (testing/)
  void read();
  void read_next(std::shared_ptr<std::vector<ListScope>> scopes, std::size_t at, std::uint64_t generation);
  void built(RelationGraph graph, bool cacheable, std::uint64_t generation);
  void set_graph(RelationGraph graph);
  void dispatch(app::KubernetesCommand command) const;
  QWidget* column(const std::vector<std::string>& ids, std::size_t index, QWidget* parent) const;
  QWidget* card(const std::string& id, const RelationNode& node, bool current, QWidget* parent) const;

  KubernetesDetails* view_;
  QScrollArea* page_;
  std::vector<TaggedObject> objects_;
  std::vector<TaggedObject> reading_;  // what the running read collected
  RelationGraph graph_;
  std::vector<std::string> notices_;
  std::array<std::size_t, 3> pages_{};
  bool loading_ = false;
  bool loaded_ = false;
  ListingHandle listing_;
  std::uint64_t read_generation_ = 0;
  RelationCache cache_;
};

}  // namespace korvane::kubernetes
