#pragma once

// The delays a forward's transport waits between reconnects: a test shortens none and checks them.

#include "workspace/services/forward_provider.h"

namespace korvane::workspace {

struct ForwardTransportProviderWatch {
  static const ReconnectDelays& reconnect_delays(const ForwardTransportProvider& provider) { return *provider.delays_; }
};

namespace testing {

inline const ReconnectDelays& reconnect_delays(const ForwardTransportProvider& provider) {
  return ForwardTransportProviderWatch::reconnect_delays(provider);
}

}  // namespace testing
}  // namespace korvane::workspace
