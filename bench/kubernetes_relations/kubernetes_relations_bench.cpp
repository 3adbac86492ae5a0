// The relation graph of a namespace with 10,000 pods, 500 Services and the 500 ReplicaSets
// that own the pods, beside jq matching the same Services' selectors against the same
// pods' labels from the same file in the same run. Ours is timed from the file's text
// (parse, then every relation) and, apart, from the parsed objects and as the view builds
// it around one Service. Both sides must find the same selected pairs. Medians of runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/scratch.h"
#include "kubernetes/relations.h"
#include "testsupport/process.h"

namespace {

using namespace korvane;
using namespace korvane::kubernetes;
using Clock = std::chrono::steady_clock;

constexpr int kServices = 500, kPodsPerSet = 20, kRuns = 5, kJqRuns = 3;

Json pod(int set, int n) {
  const std::string owner = "app-" + std::to_string(set) + "-7d9f8c";
  return {
      {"metadata",
       {{"name", owner + "-" + std::to_string(n)},
        {"namespace", "shop"},
        {"uid", "p-" + std::to_string(set) + "-" + std::to_string(n)},
        {"labels",
         {{"app", "app-" + std::to_string(set)}, {"tier", set % 2 ? "web" : "api"}, {"pod-template-hash", "7d9f8c"}}},
        {"ownerReferences",
         {{{"apiVersion", "apps/v1"},
           {"kind", "ReplicaSet"},
           {"name", owner},
           {"uid", "r-" + std::to_string(set)},
           {"controller", true}}}}}},
      {"spec",
       {{"nodeName", "worker-" + std::to_string(n % 8)},
        {"serviceAccountName", "default"},
        {"containers", {{{"name", "app"}, {"image", "nginx:1.27"}, {"ports", {{{"containerPort", 8080}}}}}}}}},
      {"status", {{"phase", "Running"}}}};
}

Json replica_set(int set) {
  return {
      {"metadata",
       {{"name", "app-" + std::to_string(set) + "-7d9f8c"},
        {"namespace", "shop"},
        {"uid", "r-" + std::to_string(set)},
        {"labels", {{"app", "app-" + std::to_string(set)}}}}},
      {"spec", {{"replicas", kPodsPerSet}, {"selector", {{"matchLabels", {{"app", "app-" + std::to_string(set)}}}}}}}};
}

// Every other Service also names the tier, so that selectors of one and two labels both count.
Json service(int set) {
  Json selector = {{"app", "app-" + std::to_string(set)}};
  if (set % 2) selector["tier"] = "web";
  return {{"metadata",
           {{"name", "svc-" + std::to_string(set)}, {"namespace", "shop"}, {"uid", "s-" + std::to_string(set)}}},
          {"spec", {{"selector", selector}, {"ports", {{{"port", 80}, {"targetPort", 8080}}}}}}};
}

std::string namespace_text() {
  Json all = {{"pods", Json::array()}, {"services", Json::array()}, {"replicasets", Json::array()}};
  for (int s = 0; s < kServices; ++s) {
    all["services"].push_back(service(s));
    all["replicasets"].push_back(replica_set(s));
    for (int n = 0; n < kPodsPerSet; ++n) all["pods"].push_back(pod(s, n));
  }
  return all.dump();
}

std::vector<TaggedObject> tagged(const std::string& text) {
  Json all = Json::parse(text);
  std::vector<TaggedObject> out;
  for (auto& o : all["pods"]) out.emplace_back(ResourceKind::Pod, std::move(o));
  for (auto& o : all["services"]) out.emplace_back(ResourceKind::Service, std::move(o));
  for (auto& o : all["replicasets"]) out.emplace_back(ResourceKind::ReplicaSet, std::move(o));
  return out;
}

std::size_t selected_pairs(const RelationGraph& graph) {
  return static_cast<std::size_t>(std::count_if(graph.edges.begin(), graph.edges.end(),
                                                [](const RelationEdge& e) { return e.kind == RelationKind::Selects; }));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double timed_ms(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main() {
  const auto file = bench::scratch_folder("korvane-relations-bench") / "namespace.json";
  const std::string text = namespace_text();
  std::ofstream(file) << text;

  // A Service selects a pod when each of its selector's labels is among the pod's.
  const std::string program =
      "[.services[] as $s | ($s.spec.selector | to_entries) as $want | .pods[] | .metadata.labels as $l"
      " | select(all($want[]; $l[.key] == .value))] | length";
  std::vector<double> theirs;
  std::size_t their_pairs = 0;
  for (int i = 0; i < kJqRuns; ++i) {
    testsupport::RunResult r;
    theirs.push_back(timed_ms([&] { r = testsupport::run({"jq", program, file.string()}, std::chrono::minutes(10)); }));
    bench::must(r.exit_code == 0, "jq failed");
    their_pairs = std::stoul(r.output);
  }
  std::printf("%-34s %9.1f ms  %zu selected\n", "jq selectors x labels", median(theirs), their_pairs);

  const ResourceRef focus{.name = "svc-0", .namespace_ = "shop", .kind = ResourceKind::Service};
  std::vector<double> whole, extract, around;
  std::size_t pairs = 0, shown = 0;
  for (int i = 0; i < kRuns; ++i) {
    whole.push_back(timed_ms([&] { pairs = selected_pairs(extract_relations(focus, tagged(text))); }));
    bench::must(pairs == their_pairs, "both sides find the same selected pairs");
    const auto objects = tagged(text);
    extract.push_back(timed_ms([&] { pairs = selected_pairs(extract_relations(focus, objects)); }));
    around.push_back(timed_ms([&] { shown = build_relation_graph(focus, objects).nodes.size(); }));
  }
  const double jq_ms = median(theirs);
  std::printf("%-34s %9.1f ms  %.2fx jq\n", "parse + every relation", median(whole), median(whole) / jq_ms);
  std::printf("%-34s %9.1f ms  %.2fx jq  %zu selected\n", "every relation (parsed)", median(extract),
              median(extract) / jq_ms, pairs);
  std::printf("%-34s %9.1f ms  %.2fx jq  %zu nodes\n", "graph around svc-0 (parsed)", median(around),
              median(around) / jq_ms, shown);
  std::filesystem::remove_all(bench::scratch_folder("korvane-relations-bench"));
  return 0;
}
