#pragma once

// What the docker panel's tests wait for beside what is drawn: whether a reading is under
// way, and whether a container's logs were asked for.

#include "docker/details_view.h"
#include "docker/docker_panel.h"

namespace korvane::docker {

struct DockerPanelWatch {
  static bool loading(const DockerPanel& panel) { return panel.loading_; }
};

struct ContainerDetailsViewWatch {
  static bool logs_asked(const ContainerDetailsView& view) { return view.logs_asked_; }
};

namespace testing {

inline bool loading(const DockerPanel& panel) {
  return DockerPanelWatch::loading(panel);
}

inline bool logs_asked(const ContainerDetailsView& view) {
  return ContainerDetailsViewWatch::logs_asked(view);
}

}  // namespace testing
}  // namespace korvane::docker
