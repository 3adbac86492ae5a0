#pragma once

// The Docker panel's list as plain values: the tabs, the entries of the selected tab with
// a project's fold state, the flat rows a list view shows, and the summary line.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "docker/linux.h"

namespace korvane::docker {

enum class DockerTab : std::uint8_t { Containers, Volumes, Images, Networks };
inline constexpr std::size_t kDockerTabCount = 4;

struct DockerListItem {
  enum class Kind : std::uint8_t { ProjectRow, StandaloneHeader, ContainerRow, VolumeRow, ImageRow, NetworkRow };
  Kind kind = Kind::StandaloneHeader;
  bool expanded = false;  // ProjectRow only
  std::size_t index = 0;  // into the list the kind names
  bool operator==(const DockerListItem&) const = default;
};

// Never toggled: open when the project is one running container.
bool default_expanded(const ComposeProject& project);
std::vector<DockerListItem> list_items(const DockerInventory& inventory, DockerTab tab,
                                       const std::function<bool(const ComposeProject&)>& expanded);
std::size_t tab_count(const DockerInventory& inventory, DockerTab tab);

// One row of the list view: an item, or a container shown inside its unfolded project.
struct DockerListRow {
  DockerListItem item;
  bool nested = false;      // a project's container; item.index is then the container's
  std::size_t project = 0;  // the project it sits in, when nested
  bool last_in_project = false;
  bool operator==(const DockerListRow&) const = default;
};
std::vector<DockerListRow> list_rows(const DockerInventory& inventory, const std::vector<DockerListItem>& items);

// "Docker 24.0.7 · Compose 2.24.0".
std::string summary_text(const DockerInventory& inventory);

}  // namespace korvane::docker
