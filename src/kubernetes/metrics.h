#pragma once

// The usage numbers of a Pod or a Node: the raw API reads that ask for them (the metrics
// API for CPU and memory, the kubelet's summary through the node proxy for the node's
// filesystem) and what their answers say, measured against the limits or the capacity
// in the resource's own object.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kubernetes/commands.h"
#include "kubernetes/query.h"

namespace korvane::kubernetes {

struct UsageSample {
  std::optional<double> cpu_used;            // cores
  std::optional<std::uint64_t> memory_used;  // bytes
  // A pod's summed container limits, a node's capacity.
  std::optional<double> cpu_total;
  std::optional<std::uint64_t> memory_total;
  bool operator==(const UsageSample&) const = default;
};

struct FilesystemUsage {
  std::uint64_t used = 0;
  std::uint64_t capacity = 0;  // never 0
  bool operator==(const FilesystemUsage&) const = default;
};

using UsageResult = std::expected<UsageSample, std::string>;
using FilesystemResult = std::expected<FilesystemUsage, std::string>;

// What the Performance tab shows: the latest readings, each kept beside a later failure.
struct MetricsReadings {
  std::optional<UsageSample> usage;
  std::optional<FilesystemUsage> filesystem;
  std::optional<std::string> usage_error;
  std::optional<std::string> filesystem_error;
  bool loading = false;  // a reading is on its way
};

// used ÷ total × 100 while both are known and the total above 0.
std::optional<float> usage_percent(std::optional<double> used, std::optional<double> total);
std::optional<float> filesystem_percent(const FilesystemUsage& usage);
// "0.125 / 2.000", "0.125", or the dash.
std::string cpu_amount_text(const UsageSample& sample);
// "1.50 G / 4.00 G", "1.50 G", or the dash.
std::string memory_amount_text(const UsageSample& sample);

// Plain, as object_command; none for a kind without metrics (only a Node has a summary).
std::optional<std::string> metrics_command(std::string_view context, const ResourceRef& ref, bool summary);

// `run` as run_kubectl_query gave it; `object` is the resource as loaded, and the
// reference's container, when set, is the only one that counts.
UsageResult parse_usage(const QueryRun& run, const ResourceRef& ref, const Json& object);
FilesystemResult parse_node_filesystem(const QueryRun& run, std::string_view node);

// A memory amount as whole bytes, halves up; none from 2^64 on.
std::optional<std::uint64_t> memory_bytes(double value);

}  // namespace korvane::kubernetes
