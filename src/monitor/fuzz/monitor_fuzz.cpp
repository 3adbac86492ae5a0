// libFuzzer target for the Monitor panel's probe reader: any bytes (invalid UTF-8 replaced)
// before and after a NUL are two samples a second apart, so loads and rates are derived
// from the pair as the panel does.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "monitor/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const std::string text = base::utf8_lossy({reinterpret_cast<const char*>(data), size});
  const std::size_t split = text.find('\0');
  const auto later = monitor::parse_monitor_probe(split == std::string::npos ? text : text.substr(split + 1));
  const auto* now = std::get_if<monitor::MonitorSample>(&later);
  if (!now) return 0;
  const monitor::Instant at{std::chrono::seconds(100)};
  std::optional<monitor::StoredSample> stored;
  if (split != std::string::npos)
    if (auto earlier = monitor::parse_monitor_probe(std::string_view(text).substr(0, split));
        auto* sample = std::get_if<monitor::MonitorSample>(&earlier))
      stored = monitor::StoredSample{std::move(*sample), at - std::chrono::seconds(1)};
  const auto reading = monitor::derive_monitor_reading(*now, stored ? &*stored : nullptr, at);
  for (const auto& interface : reading.interfaces) {
    (void)monitor::format_rate(interface.rx_rate);
    (void)monitor::format_rate(interface.tx_rate);
  }
  (void)monitor::interfaces_in_use(reading.interfaces);
  return 0;
}
