#pragma once

// How many passes a remote link's reader made: a test checks that a burst of changes is read in
// few.

#include <cstdint>

#include "explorer/qt/remote_link.h"

namespace korvane::explorer::qt {

struct RemoteLinkWatch {
  // The passes taken so far (each one a posted call).
  static std::uint64_t passes(const RemoteLink& link) { return link.passes_; }
};

namespace testing {

inline std::uint64_t passes(const RemoteLink& link) {
  return RemoteLinkWatch::passes(link);
}

}  // namespace testing
}  // namespace korvane::explorer::qt
