/*
 * Turns a Docker inventory into the values a list view draws. list_items picks the entries of one
 * tab and asks the caller's predicate whether each project is unfolded; list_rows then flattens
 * those entries, adding an unfolded project's containers below it. Both work with positions in the
 * inventory's lists, so they must be given the same unchanged inventory.
 */
#include "docker/panel_items.h"

#include "base/unicode.h"

namespace korvane::docker {

bool default_expanded(const ComposeProject& project) {
  return project.running > 0 && project.containers.size() == 1;
}

std::vector<DockerListItem> list_items(const DockerInventory& inv, DockerTab tab,
                                       const std::function<bool(const ComposeProject&)>& expanded) {
  using Kind = DockerListItem::Kind;
  std::vector<DockerListItem> items;
  const auto each = [&](Kind kind, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) items.push_back({kind, false, i});
  };
  switch (tab) {
    case DockerTab::Containers: {
      for (std::size_t i = 0; i < inv.projects.size(); ++i)
        items.push_back({Kind::ProjectRow, expanded(inv.projects[i]), i});
      bool header = false;
      for (std::size_t i = 0; i < inv.containers.size(); ++i) {
        // Containers of a project are left to list_rows, which adds them under their unfolded
        // project.
        if (inv.containers[i].project) continue;
        // The header waits for the first container without a project, so it never stands above
        // nothing.
        if (!header) items.push_back({Kind::StandaloneHeader, false, 0});
        header = true;
        items.push_back({Kind::ContainerRow, false, i});
      }
      break;
    }
    case DockerTab::Volumes: each(Kind::VolumeRow, inv.volumes.size()); break;
    case DockerTab::Images: each(Kind::ImageRow, inv.images.size()); break;
    case DockerTab::Networks: each(Kind::NetworkRow, inv.networks.size()); break;
  }
  return items;
}

// Counts the containers themselves, folded away or not, so the number can differ from the length
// of list_items.
std::size_t tab_count(const DockerInventory& inv, DockerTab tab) {
  switch (tab) {
    case DockerTab::Containers: return inv.containers.size();
    case DockerTab::Volumes: return inv.volumes.size();
    case DockerTab::Images: return inv.images.size();
    case DockerTab::Networks: break;
  }
  return inv.networks.size();
}

std::vector<DockerListRow> list_rows(const DockerInventory& inv, const std::vector<DockerListItem>& items) {
  std::vector<DockerListRow> rows;
  for (const auto& item : items) {
    rows.push_back({item, false, 0, false});
    if (item.kind != DockerListItem::Kind::ProjectRow || !item.expanded) continue;
    const auto& members = inv.projects[item.index].containers;
    // With three members, m runs from 0 to 2 and only m == 2 sets last_in_project.
    for (std::size_t m = 0; m < members.size(); ++m)
      rows.push_back(
          {{DockerListItem::Kind::ContainerRow, false, members[m]}, true, item.index, m + 1 == members.size()});
  }
  return rows;
}

std::string summary_text(const DockerInventory& inv) {
  // An empty version leaves a trailing space, which the trim removes.
  std::string out(base::trim_unicode_white("Docker " + inv.version));
  if (inv.compose) out += " \u00B7 Compose " + *inv.compose;
  return out;
}

}  // namespace korvane::docker
