// libFuzzer target for the metrics readers: the first byte picks a pod's or a node's usage
// or a node's file system summary, read against a pod with limits and a node with capacity.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "kubernetes/metrics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::kubernetes;
  if (size == 0) return 0;
  static const Json pod = Json::parse(R"({"kind":"Pod","metadata":{"name":"web","namespace":"shop"},
    "spec":{"containers":[{"name":"app","resources":{"limits":{"cpu":"500m","memory":"64Mi"}}},{"name":"side"}]}})");
  static const Json node = Json::parse(R"({"status":{"capacity":{"cpu":"4","memory":"16Gi"}}})");
  std::string text = korvane::base::utf8_lossy({reinterpret_cast<const char*>(data) + 1, size - 1});
  text += "\n" + std::string(kExitMarker) + "0\n";
  const QueryRun run = RawOutput{text, false};
  switch (data[0] % 4) {
    case 0: (void)parse_usage(run, {"web", "shop", ResourceKind::Pod, std::nullopt}, pod); break;
    case 1: (void)parse_usage(run, {"web", "shop", ResourceKind::Pod, std::string("app")}, pod); break;
    case 2: (void)parse_usage(run, {"n1", "", ResourceKind::Node, std::nullopt}, node); break;
    default:
      if (const auto fs = parse_node_filesystem(run, "n1")) (void)filesystem_percent(*fs);
  }
  if (auto usage = parse_usage(run, {"n1", "", ResourceKind::Node, std::nullopt}, node)) {
    (void)cpu_amount_text(*usage);
    (void)memory_amount_text(*usage);
  }
  return 0;
}
