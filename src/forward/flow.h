#pragma once

// The moving dot of the forward picture: where it is along the tunnel or the plain
// connection at a phase of its 3.6 s cycle, and how visible. Free of Qt and of clocks.

#include <chrono>

namespace korvane::forward {

inline constexpr std::chrono::milliseconds kFlowCycle{3600};

struct FlowDot {
  bool visible = false;
  float position = 0;  // 0 to 1 along the connection
  float opacity = 0;   // 0 to 0.85
  bool operator==(const FlowDot&) const = default;
};

struct FlowDots {
  FlowDot tunnel;
  FlowDot plain;
};

// The phase, 0 to 1, of a cycle that started `elapsed` ago.
float flow_phase(std::chrono::nanoseconds elapsed);
// The dots at phase t: the tunnel's first, then the plain connection's, then a pause.
FlowDots flow_dots(float t);
// The ease-in-out timing curve, control points (0.42, 0) and (0.58, 1).
float ease_in_out(float x);

}  // namespace korvane::forward
