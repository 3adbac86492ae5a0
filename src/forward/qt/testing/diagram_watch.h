#pragma once

// Whether a forward's diagram is animating: a test checks that reduced motion stills it.

#include "forward/qt/diagram.h"

namespace korvane::forward {

struct ForwardDiagramWatch {
  static bool animating(const ForwardDiagram& diagram) { return diagram.frames_.isActive(); }
};

namespace testing {

inline bool animating(const ForwardDiagram& diagram) {
  return ForwardDiagramWatch::animating(diagram);
}

}  // namespace testing
}  // namespace korvane::forward
