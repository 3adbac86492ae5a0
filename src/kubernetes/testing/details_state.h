#pragma once

// What a test reads of a details view's state: the load, the tab on show, the logs, the
// related pods and the metrics. The product reads none of it; it stays on the tests' side.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kubernetes/commands.h"
#include "kubernetes/details.h"
#include "kubernetes/logs.h"
#include "kubernetes/metrics.h"
#include "kubernetes/model.h"
#include "kubernetes/properties.h"

namespace korvane::kubernetes {

class DetailsState {
 public:
  explicit DetailsState(const KubernetesDetails& view) : view_(view) {}

  const ResourceRef& resource() const { return view_.resource_; }
  bool disconnected() const { return view_.disconnected_; }
  bool loading() const { return view_.loading_; }
  const std::optional<std::string>& load_error() const { return view_.load_error_; }
  const std::optional<Json>& resource_json() const { return view_.resource_json_; }
  const std::string& yaml_text() const { return view_.yaml_text_; }
  const std::vector<ResourceProperty>& overview_rows() const { return view_.overview_rows_; }
  const std::optional<RowStatus>& status() const { return view_.status_; }
  std::size_t back_depth() const { return view_.back_stack_.size(); }
  DetailsTab active_tab() const { return view_.active_tab_; }
  bool show_all_properties() const { return view_.show_all_properties_; }
  std::uint64_t load_generation() const { return view_.load_generation_; }
  // The Logs tab.
  const std::string& log_container() const { return view_.log_container_; }
  bool log_reading() const { return view_.log_reading_; }
  bool log_live() const { return view_.log_live_; }
  bool log_follow() const { return view_.log_follow_; }
  bool log_clipped() const { return view_.log_clipped_; }
  const std::optional<std::string>& log_error() const { return view_.log_error_; }
  std::size_t log_total_lines() const { return view_.log_all_lines_.size(); }
  const LogMatches& log_matches() const { return view_.log_matches_; }
  const std::optional<std::string>& log_search_error() const { return view_.log_search_error_; }
  std::uint64_t log_request() const { return view_.log_request_; }
  // The Details tab's related pods.
  const std::vector<ResourceRow>& related_pods() const { return view_.related_pods_; }
  bool related_pods_loading() const { return view_.related_pods_loading_; }
  const std::optional<std::string>& related_pods_error() const { return view_.related_pods_error_; }
  // The Performance tab.
  const MetricsReadings& metrics() const { return view_.metrics_; }
  std::uint64_t metrics_generation() const { return view_.metrics_generation_; }

 private:
  const KubernetesDetails& view_;
};

namespace testing {

// The readings refer into `view`: they hold while it lives.
inline DetailsState state_of(const KubernetesDetails& view) {
  return DetailsState(view);
}

}  // namespace testing
}  // namespace korvane::kubernetes
