#pragma once

// The parts of the GPU panel's view: the head with the model line and the refresh button,
// the overview tiles, the device cards and the compute process rows. Each is a part made
// anew only when what it shows changed; clicks dispatch the panel's actions.

#include <QWidget>
#include <optional>
#include <string>

#include "gpu/reading.h"
#include "tool_panel/part_column.h"

namespace korvane::gpu {

class GpuPanel;

QString gpu_message_text(const GpuStatus& status);
// The head's texts, for the view and its tests.
QString gpu_summary_text(const GpuSnapshot& snapshot);
QString gpu_model_line(const GpuSnapshot& snapshot);
QString gpu_health_text(const DeviceHealth& health);
// "danger", "warning" or empty.
std::string_view gpu_health_tone(const DeviceHealth& health);
std::string_view gpu_temperature_tone(std::optional<float> celsius);

// The head with the notices under it, and the body; `make` reads the snapshot and record
// while the panel shows them.
std::vector<tool_panel::Part> gpu_head_parts(const GpuSnapshot& snapshot, const TerminalGpus& record, GpuPanel* panel);
std::vector<tool_panel::Part> gpu_body_parts(const GpuSnapshot& snapshot, GpuPanel* panel);

}  // namespace korvane::gpu
