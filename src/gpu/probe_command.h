#pragma once

// The one shell command a GPU reading sends: it runs nvidia-smi and npu-smi (each under
// `timeout -s KILL` when the host has it) and ps for the owners of their processes.

#include <string>
#include <string_view>

namespace korvane::gpu {

inline constexpr int kGpuToolTimeLimitSeconds = 3;
// The columns of the --query-gpu rows, in the order the parser reads them.
inline constexpr std::string_view kGpuQueryFields =
    "index,uuid,name,pci.bus_id,driver_version,pstate,utilization.gpu,memory.used,memory.total,"
    "temperature.gpu,power.draw,power.limit,fan.speed,ecc.errors.uncorrected.volatile.total";

std::string gpu_probe_command();

}  // namespace korvane::gpu
