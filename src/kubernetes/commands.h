#pragma once

// The kubectl command lines of the Kubernetes tool: every value single-quoted for the
// host's shell, every value inside a raw API path percent-encoded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kubernetes/model.h"

namespace korvane::kubernetes {

struct ListScope {
  std::string context;
  std::optional<std::string> namespace_;  // none: all namespaces
  std::optional<std::string> label_selector;
  std::optional<std::string> field_selector;
  ResourceKind kind = ResourceKind::Pod;
  bool operator==(const ListScope&) const = default;
};

struct ResourceRef {
  std::string name;
  std::string namespace_;
  ResourceKind kind = ResourceKind::Pod;
  std::optional<std::string> container;
  bool operator==(const ResourceRef&) const = default;
};

struct LogOptions {
  std::string container;
  std::string since;
  std::uint32_t tail = 1000;
  bool previous = false;
};

inline constexpr std::uint64_t kMaxPageSize = 100;

// Always quoted, even where the value could not hold a quote.
std::string single_quote(std::string_view value);
// Every byte but ASCII letters and digits as %XX.
std::string percent_encode(std::string_view value);

std::string kubectl_context_prefix(std::string_view context);
// Wrapped for the host.
std::string list_command(const ListScope& scope, std::string_view continue_token, std::uint64_t page_size);
// Plain: the details view shows them as commands to copy.
std::string resource_command(std::string_view context, const ResourceRef& ref, std::string_view verb,
                             std::optional<std::string_view> suffix = std::nullopt);
std::optional<std::string> logs_command(std::string_view context, const ResourceRef& ref, const LogOptions& options,
                                        bool follow);
// `command` fed `value` as compact JSON on its standard input; wrapped for the host.
std::string encode_kubectl_json(std::string_view command, const Json& value);
std::string k8s_resource_row_id(const ResourceRef& ref);

}  // namespace korvane::kubernetes
