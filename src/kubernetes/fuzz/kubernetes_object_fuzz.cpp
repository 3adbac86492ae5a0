// libFuzzer target for one object read for the details view: the first byte picks the kind
// and whether a container is asked for; an object read opens for editing, is saved back
// unchanged and changed, restarted and deleted, as the details view would.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "kubernetes/format.h"
#include "kubernetes/mutation.h"
#include "kubernetes/object.h"
#include "kubernetes/relations_load.h"
#include "kubernetes/related_pods.h"
#include "kubernetes/status.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::kubernetes;
  if (size == 0) return 0;
  const auto kind = static_cast<ResourceKind>((data[0] >> 1) % kKindCount);
  std::string text = korvane::base::utf8_lossy({reinterpret_cast<const char*>(data) + 1, size - 1});
  text += "\n" + std::string(kExitMarker) + "0\n";
  // The name and namespace the reply must carry; "app" for a container.
  ResourceRef ref{"a", kind_info(kind).cluster_scoped ? "" : "b", kind, std::nullopt};
  if ((data[0] & 1) != 0) ref.container = "app";
  const auto loaded = read_object_reply(RawOutput{text, false}, {ref, std::nullopt});
  if (!loaded) return 0;
  const Json& object = loaded->object;
  (void)restart_unavailable_reason(kind, object);
  (void)selector_query(object, kind);
  (void)relation_listings(ref, "c", &object);
  (void)related_pods_selector(object, kind);
  (void)container_names(object);
  const auto yaml = prepare_yaml_edit("c", ref, object);
  const auto now = std::chrono::system_clock::time_point{};
  for (const auto change : {MutationKind::Save, MutationKind::Restart, MutationKind::Delete})
    (void)prepare_mutation({ref, "c", yaml.value_or(""), object, change}, now);
  if (yaml) {
    // What the editor opened with is saved unchanged: refused as such, never sent.
    const auto same = prepare_mutation({ref, "c", *yaml, object, MutationKind::Save}, now);
    FUZZ_CHECK(!same);
    (void)prepare_mutation({ref, "c", *yaml + "extra: 1\n", object, MutationKind::Save}, now);
  }
  return 0;
}
