/*
 * Value structs that name Docker objects by kind and text and say what to do with them; defaulted
 * equality compares each member.
 */
#pragma once

// The payloads of the Docker tool.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::app {

enum class DockerObjectKind : std::uint8_t { Container, Image, Volume, Network };
struct DockerObject {
  DockerObjectKind kind = DockerObjectKind::Container;
  std::string object;
  bool operator==(const DockerObject&) const = default;
};

// Both id and name count in equality, so one id under two names gives two unequal removals.
struct DockerRemoval {
  DockerObjectKind kind = DockerObjectKind::Container;
  std::string id;
  std::string name;
  bool operator==(const DockerRemoval&) const = default;
};

enum class ContainerOperation : std::uint8_t { Start, Stop, Restart };
struct ContainerControl {
  std::uint32_t kind = 0;  // 0 one container, 1 a compose project
  std::string name;
  // Compared in order: "a", "b" is not equal to "b", "a".
  std::vector<std::string> containers;
  ContainerOperation operation = ContainerOperation::Start;
  bool operator==(const ContainerControl&) const = default;
};

}  // namespace korvane::app
