#pragma once

// The Performance tab of the details view: CPU and memory against their limits or the
// node's capacity, a node's filesystem, and the notices of failed readings beside the
// numbers they kept. It only draws; the readings come from the view's metrics poll.

#include <QWidget>
#include <functional>

#include "kubernetes/metrics.h"

class QLabel;
class QVBoxLayout;

namespace korvane::shared {
class IconButton;
}

namespace korvane::kubernetes {

class PerformancePage : public QWidget {
 public:
  // `refresh` runs when the refresh button is pressed and no reading is on its way.
  PerformancePage(std::function<void()> refresh, QWidget* parent = nullptr);

  void render(const MetricsReadings& readings, ResourceKind kind);

 private:
  std::function<void()> refresh_;
  bool loading_ = false;
  QLabel* interval_;
  shared::IconButton* refresh_button_;
  QLabel* error_;
  QWidget* tiles_ = nullptr;
  QVBoxLayout* column_;
};

}  // namespace korvane::kubernetes
