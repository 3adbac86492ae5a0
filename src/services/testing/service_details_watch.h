#pragma once

// What a service's details read (its status and its journal): a test checks the outcome of each.

#include "services/service_details.h"

namespace korvane::services {

struct ServiceDetailsViewWatch {
  static const StatusState& status(const ServiceDetailsView& view) { return view.status_; }
  static const JournalState& journal(const ServiceDetailsView& view) { return view.journal_; }
};

namespace testing {

inline const StatusState& status(const ServiceDetailsView& view) {
  return ServiceDetailsViewWatch::status(view);
}

inline const JournalState& journal(const ServiceDetailsView& view) {
  return ServiceDetailsViewWatch::journal(view);
}

}  // namespace testing
}  // namespace korvane::services
