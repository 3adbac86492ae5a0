// The details view's side of the metrics poll: it runs only while the Performance tab of
// a loaded Pod or Node is shown, and every step it takes checks that it still is.
#include "kubernetes/details.h"

#include <QTimer>

#include "base/executor.h"
#include "kubernetes/performance.h"
#include "ui/dispatcher.h"

namespace korvane::kubernetes {

void KubernetesDetails::stop_metrics() {
  ++metrics_generation_;
  metrics_task_.reset();
  metrics_.loading = false;
}

void KubernetesDetails::start_metrics() {
  stop_metrics();
  if (!resource_json_) return;
  const std::uint64_t generation = metrics_generation_;
  QPointer<KubernetesDetails> weak(this);
  // The details while they still show this reading, else null; read once, so that what is
  // checked is what is used.
  const auto live = [weak, generation]() -> KubernetesDetails* {
    KubernetesDetails* const self = weak.data();
    if (!self || self->metrics_generation_ != generation || self->active_tab_ != DetailsTab::Performance)
      return nullptr;
    return self;
  };
  const auto current = [live] { return live() != nullptr; };
  // Each step that changes the readings repaints.
  const auto change = [live](auto apply) {
    KubernetesDetails* const self = live();
    if (!self) return false;
    apply(self->metrics_);
    self->render();
    return true;
  };
  MetricsSink sink{[change] { return change([](MetricsReadings& m) { m.loading = true; }); },
                   [change](UsageResult usage) {
                     return change([&usage](MetricsReadings& m) {
                       if (usage) {
                         m.usage = std::move(*usage);
                         m.usage_error.reset();
                       } else {
                         m.usage_error = std::move(usage.error());
                       }
                     });
                   },
                   [change](FilesystemResult disk) {
                     return change([&disk](MetricsReadings& m) {
                       if (disk) {
                         m.filesystem = *disk;
                         m.filesystem_error.reset();
                       } else {
                         m.filesystem_error = std::move(disk.error());
                       }
                     });
                   },
                   [change] { return change([](MetricsReadings& m) { m.loading = false; }); }, current};
  terminal::RunLater wait = metrics_wait_;
  if (!wait)
    wait = [](std::chrono::milliseconds delay, std::function<void()> task) {
      ui::post_to_ui_after(static_cast<int>(delay.count()), std::move(task));
    };
  auto now = metrics_now_ ? metrics_now_ : [] { return std::chrono::steady_clock::now(); };
  MetricsHooks hooks{send_, std::move(wait),
                     [](std::function<void()> job) { base::Executor::shared().post(std::move(job)); },
                     [](std::function<void()> task) { ui::post_to_ui(std::move(task)); }, std::move(now)};
  metrics_.loading = true;
  metrics_task_ = start_metrics_poll(
      std::move(hooks), {context_, resource_, std::make_shared<const Json>(*resource_json_)}, std::move(sink));
}

}  // namespace korvane::kubernetes
