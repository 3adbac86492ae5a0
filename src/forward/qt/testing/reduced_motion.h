#pragma once

// Reduced motion on or off for one diagram, in place of the desktop's setting that the
// diagram reads when it is made: a test sees the dot run, or stay away.

#include "forward/qt/diagram.h"

namespace korvane::forward {

struct DiagramMotion {
  static void set_reduced(ForwardDiagram& diagram, bool reduced) {
    diagram.reduced_ = reduced;
    diagram.follow_motion();
    diagram.update();
  }
};

namespace testing {

inline void set_reduced_motion(ForwardDiagram& diagram, bool reduced) {
  DiagramMotion::set_reduced(diagram, reduced);
}

}  // namespace testing
}  // namespace korvane::forward
