/*
 * Runs the readings as a chain of callbacks: ask the sink, send the usage command, parse the
 * answer in the background, give the result to the sink on the caller's loop, do the same for a
 * node's filesystem when due, then wait and begin again. Each step starts the next, so one poll
 * never has two readings under way. A sink that answers false breaks the chain.
 */
#include "kubernetes/metrics_poll.h"

namespace korvane::kubernetes {
namespace {

class MetricsPoll : public std::enable_shared_from_this<MetricsPoll> {
 public:
  MetricsPoll(MetricsHooks hooks, MetricsTarget target, MetricsSink sink)
      : hooks_(std::move(hooks)), target_(std::move(target)), sink_(std::move(sink)) {}

  void start() {
    // A node reads its filesystem in the first reading.
    filesystem_due_ = hooks_.now();
    reading();
  }

 private:
  // `step` runs on this poll while it is still held; a dropped poll's answers go nowhere.
  template <class Step>
  auto guarded(Step step) {
    // The weak pointer needs a shared_ptr owner already in place, so this can't be called from the
    // constructor. Locking it keeps the poll alive for one step.
    return [weak = weak_from_this(), step](auto&&... args) {
      if (auto self = weak.lock()) step(*self, std::forward<decltype(args)>(args)...);
    };
  }

  void reading() {
    if (!sink_.begin_reading()) return;
    const auto command = metrics_command(target_.context, target_.resource, false);
    if (!command) {
      // Closes the reading just begun; no wait is started, so a kind without metrics isn't asked
      // for again.
      sink_.end_reading();
      return;
    }
    run_kubectl_query(
        hooks_.send, hooks_.on_caller, wrap_kubectl_query(*command), guarded([](MetricsPoll& self, QueryRun run) {
          self.in_background([run = std::move(run),
                              target = self.target_] { return parse_usage(run, target.resource, *target.object); },
                             [](MetricsPoll& me, UsageResult usage) { me.usage_read(std::move(usage)); });
        }));
  }

  void usage_read(UsageResult usage) {
    // Noted before the result is moved away; finish() picks the pause from it.
    usage_failed_ = !usage;
    if (!sink_.apply_usage(std::move(usage))) return;
    if (target_.resource.kind != ResourceKind::Node || hooks_.now() < filesystem_due_) return finish();
    // Counted from the start of this read, even if it fails. With usage answers at 1, 12, 23 and
    // 34 s, the first sets 31 s and the fourth reads the filesystem again.
    filesystem_due_ = hooks_.now() + kFilesystemEvery;
    const auto command = metrics_command(target_.context, target_.resource, true);
    run_kubectl_query(
        hooks_.send, hooks_.on_caller, wrap_kubectl_query(*command), guarded([](MetricsPoll& self, QueryRun run) {
          self.in_background(
              [run = std::move(run), node = self.target_.resource.name] { return parse_node_filesystem(run, node); },
              [](MetricsPoll& me, FilesystemResult disk) {
                if (me.sink_.apply_filesystem(std::move(disk))) me.finish();
              });
        }));
  }

  // `parse` runs in the background; `then` gets its result back on the caller's loop.
  template <class Parse, class Then>
  void in_background(Parse parse, Then then) {
    // The job has its own copy of on_caller and only a weak hold on the poll, so it can still
    // finish after the handle is dropped.
    hooks_.in_background([parse = std::move(parse), on_caller = hooks_.on_caller, done = guarded(then)]() mutable {
      on_caller([done, result = parse()]() mutable { done(std::move(result)); });
    });
  }

  void finish() {
    if (!sink_.end_reading()) return;
    // A failed filesystem read leaves the pace as it is; a failed usage read slows it.
    const auto pause = usage_failed_ ? kMetricsRetry : kMetricsEvery;
    hooks_.wait(std::chrono::duration_cast<std::chrono::milliseconds>(pause), guarded([](MetricsPoll& self) {
                  if (self.sink_.is_current()) self.reading();
                }));
  }

  MetricsHooks hooks_;
  MetricsTarget target_;
  MetricsSink sink_;
  std::chrono::steady_clock::time_point filesystem_due_;
  bool usage_failed_ = false;
};

}  // namespace

MetricsHandle start_metrics_poll(MetricsHooks hooks, MetricsTarget target, MetricsSink sink) {
  auto poll = std::make_shared<MetricsPoll>(std::move(hooks), std::move(target), std::move(sink));
  poll->start();
  return poll;
}

}  // namespace korvane::kubernetes
