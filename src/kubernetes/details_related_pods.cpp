// The details view's reading of its related pods: on the Details tab of a loaded resource
// with a pod selector, a Deployment's ReplicaSets and then the pods the selector picks, one
// listing after the other, matched off the UI thread and applied under the load's generation.
#include "kubernetes/details.h"

#include "base/executor.h"
#include "kubernetes/related_pods.h"
#include "ui/dispatcher.h"

namespace korvane::kubernetes {

void KubernetesDetails::reset_related_pods() {
  related_listing_.reset();
  related_reading_.clear();
  related_pods_.clear();
  related_pods_error_.reset();
  related_pods_loading_ = false;
  related_pods_read_ = false;
  pod_selector_.reset();
}

void KubernetesDetails::read_related_pods_when_wanted() {
  const bool shown =
      active_tab_ == DetailsTab::Details || (active_tab_ == DetailsTab::Logs && resource_.kind != ResourceKind::Pod);
  if (!shown || !pod_selector_ || !resource_json_ || loading_ || related_pods_loading_ || related_pods_read_) return;
  related_pods_loading_ = true;
  related_reading_.clear();
  related_reading_.emplace_back(resource_.kind, *resource_json_);
  auto scopes = std::make_shared<std::vector<ListScope>>(related_pod_listings(resource_, context_, *pod_selector_));
  read_related_pods(std::move(scopes), 0, load_generation_);
}

void KubernetesDetails::read_related_pods(std::shared_ptr<std::vector<ListScope>> scopes, std::size_t at,
                                          std::uint64_t generation) {
  QPointer<KubernetesDetails> weak(this);
  auto hooks = engine_listing_hooks(send_, [](std::function<void()> task) { ui::post_to_ui(task); });
  const ListScope scope = (*scopes)[at];
  const bool last = at + 1 == scopes->size();
  related_listing_ = fetch_resource_list(
      std::move(hooks), scope, std::nullopt, [](const std::vector<Json>&) { return true; },
      [weak, scopes, at, last, generation, kind = scope.kind](ListingResult result) {
        KubernetesDetails* const self = weak.data();
        if (!self || generation != self->load_generation_) return;
        if (!last) {
          // A ReplicaSet listing that fails ends the read: without them no pod can be told to be the Deployment's.
          if (!result) return self->apply_related_pods(std::unexpected(std::move(result.error())), generation);
          for (Json& item : *result) self->related_reading_.emplace_back(kind, std::move(item));
          return self->read_related_pods(scopes, at + 1, generation);
        }
        base::Executor::shared().post([weak, generation, ref = self->resource_,
                                       objects = std::move(self->related_reading_),
                                       result = std::move(result)]() mutable {
          auto rows = related_pods_of(result, std::move(objects), ref);
          ui::post_to_ui([weak, generation, rows = std::move(rows)]() mutable {
            if (auto* const live = weak.data()) live->apply_related_pods(std::move(rows), generation);
          });
        });
      });
}

void KubernetesDetails::apply_related_pods(std::expected<std::vector<ResourceRow>, std::string> result,
                                           std::uint64_t generation) {
  if (generation != load_generation_) return;
  related_listing_.reset();
  related_reading_.clear();
  related_pods_loading_ = false;
  related_pods_read_ = true;
  if (result)
    related_pods_ = std::move(*result);
  else
    related_pods_error_ = std::move(result.error());
  render();
}

void KubernetesDetails::open_related_pod(const std::string& name) {
  const auto row = std::ranges::find(related_pods_, name, &ResourceRow::name);
  if (row == related_pods_.end()) return;
  open_related({row->name, row->namespace_, ResourceKind::Pod, std::nullopt});
}

}  // namespace korvane::kubernetes
