/*
 * Turns the figures of a reading into display text and sums up a device list. The public
 * formatters handle missing values and leave rounding and units to the helpers above them. Sizes
 * are divided by powers of 1024 although the texts say MB and GB.
 */
#include "gpu/snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvane::gpu {
namespace {

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;

// printf rounds an exact tie to the even digit, as the views want.
std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string whole(float value, std::string_view unit) {
  // In the default rounding mode halves go to the even neighbour: 36.5 becomes "36" and 37.5
  // becomes "38".
  return fixed(std::nearbyint(double(value)), 0) + std::string(unit);
}

std::string total_part(std::uint64_t total) {
  const double gib = double(total) / kGiB;
  // The choice uses the unrounded value, so 9.96 gives "10.0 GB" while 10 gives "10 GB".
  if (gib >= 10) return fixed(gib, 0) + " GB";
  if (gib >= 1) return fixed(gib, 1) + " GB";
  return fixed(double(total) / kMiB, 0) + " MB";
}

std::string used_part(std::uint64_t used) {
  if (double(used) < kGiB) return fixed(double(used) / kMiB, 0) + " MB";
  // The unit is left out because the total that follows carries it: 1500 MiB of 23034 MiB reads
  // "1.5 / 22 GB".
  return fixed(double(used) / kGiB, 1);
}

}  // namespace

std::string format_gpu_power(std::optional<float> watts) {
  return watts ? whole(*watts, " W") : std::string(kNoValue);
}

std::string format_gpu_percent(std::optional<float> percent) {
  return percent ? whole(*percent, "%") : std::string(kNoValue);
}

std::string format_gpu_temperature(std::optional<float> celsius) {
  return celsius ? whole(*celsius, " \u00b0C") : std::string(kNoValue);
}

std::string format_gpu_memory(std::optional<std::uint64_t> used, std::optional<std::uint64_t> total) {
  if (used && total) return used_part(*used) + " / " + total_part(*total);
  if (used) {
    auto text = used_part(*used);
    // Without a total, the missing GB has to be added here.
    return text.ends_with("MB") ? text : text + " GB";
  }
  if (total) return std::string(kNoValue) + " / " + total_part(*total);
  return std::string(kNoValue);
}

std::string format_process_memory(std::optional<std::uint64_t> used) {
  if (!used) return std::string(kNoValue);
  if (double(*used) < kGiB) return fixed(double(*used) / kMiB, 0) + " MB";
  return fixed(double(*used) / kGiB, 1) + " GB";
}

GpuOverview gpu_overview(const std::vector<GpuDevice>& devices) {
  GpuOverview overview;
  float utilization_sum = 0;
  int utilization_count = 0;
  std::uint64_t used = 0, total = 0;
  bool memory_counted = false;
  for (const auto& device : devices) {
    if (device.utilization) {
      utilization_sum += *device.utilization;
      ++utilization_count;
    }
    // Both figures are required, so a device lacking one cannot distort the percentage.
    if (device.memory_used && device.memory_total) {
      used += *device.memory_used;
      total += *device.memory_total;
      memory_counted = true;
    }
    // A NaN taken first would survive every later std::max, since comparisons with it are false.
    if (device.temperature && !std::isnan(*device.temperature))
      overview.temperature = std::max(overview.temperature.value_or(*device.temperature), *device.temperature);
    if (device.power_draw) overview.power = overview.power.value_or(0.0F) + *device.power_draw;
  }
  if (utilization_count > 0) overview.utilization = utilization_sum / float(utilization_count);
  if (memory_counted) {
    overview.memory_used = used;
    overview.memory_total = total;
    // Devices that all report a total of 0 keep their sums but get no percentage, which avoids
    // dividing by zero.
    if (total != 0) overview.memory_percent = float(used) / float(total) * 100.0F;
  }
  return overview;
}

}  // namespace korvane::gpu
