// libFuzzer target for the YAML editor's round trip: any bytes the reader takes as a
// document are JSON that the writer writes as YAML, which must read back as the same JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kubernetes/format.h"
#include "kubernetes/yaml.h"
#include "kubernetes/yaml_reader.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::kubernetes;
  const auto value = read_yaml_document({reinterpret_cast<const char*>(data), size});
  if (!value) return 0;
  const auto yaml = json_to_yaml_text(*value);
  FUZZ_CHECK(yaml.has_value());
  const auto again = read_yaml_document(*yaml);
  if (!again) std::fprintf(stderr, "written YAML refused: %s\n%s\n", again.error().c_str(), yaml->c_str());
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(same_json(*again, *value));
  return 0;
}
