#pragma once

// Reduced motion on or off for one diagram, in place of the desktop's setting that the
// diagram reads when it is made, and the clock its dot runs by: a test sees the dot run to
// the time it sets, or stay away.

#include <utility>

#include "forward/qt/diagram.h"

namespace korvane::forward {

struct DiagramMotion {
  static void set_reduced(ForwardDiagram& diagram, bool reduced) {
    diagram.reduced_ = reduced;
    diagram.follow_motion();
    diagram.update();
  }
  static void set_clock(ForwardDiagram& diagram, ForwardDiagram::Clock clock) { diagram.clock_ = std::move(clock); }
};

namespace testing {

inline void set_reduced_motion(ForwardDiagram& diagram, bool reduced) {
  DiagramMotion::set_reduced(diagram, reduced);
}

inline void set_diagram_clock(ForwardDiagram& diagram, ForwardDiagram::Clock clock) {
  DiagramMotion::set_clock(diagram, std::move(clock));
}

}  // namespace testing
}  // namespace korvane::forward
