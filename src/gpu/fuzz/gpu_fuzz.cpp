// libFuzzer target for the GPU panel's probe reader: any bytes (invalid UTF-8 replaced) as
// the probe's output, then every figure the panel writes of what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "gpu/linux.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const std::string text = base::utf8_lossy({reinterpret_cast<const char*>(data), size});
  const auto snapshot = gpu::parse_gpu_probe(text);
  if (!snapshot) return 0;
  for (const auto& device : snapshot->devices) {
    (void)gpu::format_gpu_power(device.power_draw);
    (void)gpu::format_gpu_percent(device.utilization);
    (void)gpu::format_gpu_temperature(device.temperature);
    (void)gpu::format_gpu_memory(device.memory_used, device.memory_total);
  }
  for (const auto& process : snapshot->processes) {
    FUZZ_CHECK(!process.device || *process.device < snapshot->devices.size());
    (void)gpu::format_process_memory(process.used_memory);
  }
  (void)gpu::gpu_overview(snapshot->devices);
  return 0;
}
