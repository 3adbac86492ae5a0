/*
 * Checks the panel's list functions against inventories put together in memory. The first test
 * takes one inventory from build_inventory through list_items and list_rows, so its expected
 * indexes rest on the order build_inventory gives; the second fills a bare inventory field by
 * field for the summary line.
 */
#include <gtest/gtest.h>

#include "docker/panel_items.h"

namespace korvane::docker {
namespace {

using Kind = DockerListItem::Kind;

DockerContainer container(std::string name, std::optional<std::string> project, ContainerState state) {
  DockerContainer c;
  // The id is built first, because name is moved from on the next line.
  c.id = name + "-id";
  c.name = std::move(name);
  c.project = std::move(project);
  c.state = state;
  return c;
}

TEST(DockerPanelItems, ContainersTabGroupsByProject) {
  const auto inv = build_inventory(
      {container("solo", std::nullopt, ContainerState::Exited), container("shop-db", "shop", ContainerState::Exited),
       container("shop-web", "shop", ContainerState::Running), container("blog-web", "blog", ContainerState::Paused)},
      {}, {}, {});
  // blog: one active container, open by default; shop: two, folded.
  EXPECT_TRUE(default_expanded(inv.projects[0]));
  // One shop container is running, but two members are enough to keep the project folded.
  EXPECT_FALSE(default_expanded(inv.projects[1]));
  const auto items = list_items(inv, DockerTab::Containers, default_expanded);
  EXPECT_EQ(items, (std::vector<DockerListItem>{{Kind::ProjectRow, true, 0},
                                                {Kind::ProjectRow, false, 1},
                                                {Kind::StandaloneHeader, false, 0},
                                                {Kind::ContainerRow, false, 3}}));
  const auto rows = list_rows(inv, items);
  // Four items, plus blog's single container as a nested row.
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows[1], (DockerListRow{{Kind::ContainerRow, false, 0}, true, 0, true}));
  EXPECT_EQ(tab_count(inv, DockerTab::Containers), 4U);

  const auto all_in_projects = build_inventory({container("a", "p", ContainerState::Exited)}, {}, {}, {});
  // Just the project's row: no container stands alone, so there is no header, and list_items never
  // adds nested rows.
  EXPECT_EQ(list_items(all_in_projects, DockerTab::Containers, default_expanded).size(), 1U);
  EXPECT_TRUE(list_items(all_in_projects, DockerTab::Volumes, default_expanded).empty());
}

TEST(DockerPanelItems, Summary) {
  DockerInventory inv;
  EXPECT_EQ(summary_text(inv), "Docker");
  inv.version = "24.0.7";
  EXPECT_EQ(summary_text(inv), "Docker 24.0.7");
  inv.compose = "2.24.0";
  EXPECT_EQ(summary_text(inv), "Docker 24.0.7 \u00B7 Compose 2.24.0");
}

}  // namespace
}  // namespace korvane::docker
