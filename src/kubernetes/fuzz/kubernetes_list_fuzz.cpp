// libFuzzer target for the Kubernetes list pages: the first byte picks the kind and whether
// the rest comes as the host's gzip and base64 or plain; a page read becomes the list's rows,
// the namespace names, the relations graph and the related pods, as the panel makes them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "kubernetes/format.h"
#include "kubernetes/model.h"
#include "kubernetes/related_pods.h"
#include "kubernetes/relations.h"
#include "kubernetes/testing/gzipped_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::kubernetes;
  if (size == 0) return 0;
  const auto kind = static_cast<ResourceKind>((data[0] >> 1) % kKindCount);
  const std::string text = korvane::base::utf8_lossy({reinterpret_cast<const char*>(data) + 1, size - 1});
  const auto page = parse_list_page((data[0] & 1) != 0 ? gzipped_output(text) : text, kind);
  if (!page) return 0;
  (void)rows_from_items(page->items, kind);
  (void)namespace_names(page->items);
  std::vector<TaggedObject> objects;
  for (const Json& item : page->items) objects.emplace_back(kind, item);
  const std::string name = objects.empty() ? "" : text_of(objects.front().second, {"metadata", "name"});
  const std::string space = objects.empty() ? "" : text_of(objects.front().second, {"metadata", "namespace"});
  const ResourceRef focus{name, space, kind, std::nullopt};
  (void)build_relation_graph(focus, objects);
  (void)related_pods_of(page->items, objects, focus);
  return 0;
}
