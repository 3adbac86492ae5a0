#pragma once

// The filter a service panel shows by: a test checks what a control chose.

#include "services/service_panel.h"

namespace korvane::services {

struct ServicePanelWatch {
  static ServiceFilter filter(const ServicePanel& panel) { return panel.filter_; }
};

namespace testing {

inline ServiceFilter filter(const ServicePanel& panel) {
  return ServicePanelWatch::filter(panel);
}

}  // namespace testing
}  // namespace korvane::services
