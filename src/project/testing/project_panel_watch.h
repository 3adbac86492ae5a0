#pragma once

// A project panel's list, its open terminals, the one in front and the place a drag would drop on:
// a test drives the list and checks what a drag or a launch did.

#include <optional>
#include <set>
#include <utility>

#include "project/project_panel.h"

namespace korvane::project {

struct ProjectPanelWatch {
  static QListView* list(const ProjectPanel& panel) { return panel.list_; }
  static const std::set<Id>& open_terminals(const ProjectPanel& panel) { return panel.open_; }
  static std::optional<Id> front(const ProjectPanel& panel) { return panel.front_; }
  static const std::optional<std::pair<ProjectNode, ProjectTarget>>& drop_target(const ProjectPanel& panel) {
    return panel.drop_target_;
  }
};

namespace testing {

inline QListView* list(const ProjectPanel& panel) {
  return ProjectPanelWatch::list(panel);
}

inline const std::set<Id>& open_terminals(const ProjectPanel& panel) {
  return ProjectPanelWatch::open_terminals(panel);
}

inline std::optional<Id> front(const ProjectPanel& panel) {
  return ProjectPanelWatch::front(panel);
}

inline const std::optional<std::pair<ProjectNode, ProjectTarget>>& drop_target(const ProjectPanel& panel) {
  return ProjectPanelWatch::drop_target(panel);
}

}  // namespace testing
}  // namespace korvane::project
