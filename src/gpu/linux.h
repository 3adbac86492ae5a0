#pragma once

// The parser of the GPU probe's output (probe_command.h): NVIDIA GPUs from nvidia-smi's CSV
// rows, Ascend NPU chips from npu-smi's box table, their compute processes with owners
// from ps. It never fails: lines that do not fit are skipped or become failure texts.

#include <optional>
#include <string_view>

#include "gpu/snapshot.h"

namespace korvane::gpu {

// None when the output has neither an nvidia-smi nor an npu-smi section (no such tools).
std::optional<GpuSnapshot> parse_gpu_probe(std::string_view output);

}  // namespace korvane::gpu
