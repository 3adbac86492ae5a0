#pragma once

// The payloads of the services tool.

#include <cstdint>
#include <string>

namespace korvane::app {

enum class ServiceOperation : std::uint8_t { Start, Stop, Restart, Enable, Disable };
struct ServiceControl {
  std::string name;
  ServiceOperation operation = ServiceOperation::Start;
  bool operator==(const ServiceControl&) const = default;
};

}  // namespace korvane::app
