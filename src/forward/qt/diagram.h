#pragma once

// The picture of a forward in its dialog: where a connection enters, where the SSH
// connection delivers it and where it goes, with a dot that runs along the tunnel and
// then the plain connection. One painted widget; it repaints at display rate only while
// it shows and motion is on, and starts its cycle again when the kind changes.

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "forward/flow.h"
#include "hosts/model/records.h"

namespace korvane::forward {

struct DiagramBox {
  QString title;
  QString label;
  QString detail;
  const char* icon = "";
};

struct DiagramBoxes {
  DiagramBox entrance, exit, destination;
};
DiagramBoxes diagram_boxes(hosts::ForwardKind kind, const QString& bind, const QString& target);

class ForwardDiagram : public QWidget {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ForwardDiagram(QWidget* parent = nullptr);

  void set_values(const QString& bind, const QString& target, std::uint64_t kind_changes, hosts::ForwardKind kind);
  // The dots of the frame drawn now; none under reduced motion.
  FlowDots dots_now() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend struct ForwardDiagramWatch;  // the tests' look at whether it animates (testing/)
  friend struct DiagramMotion;        // the tests' motion setting and clock (testing/)
  void follow_motion();

  QString bind_;
  QString target_;
  hosts::ForwardKind kind_ = hosts::ForwardKind::Local;
  std::optional<std::uint64_t> cycle_;  // the kind change the cycle began at
  std::chrono::steady_clock::time_point start_;
  Clock clock_;
  bool reduced_ = false;
  QTimer frames_;
};

}  // namespace korvane::forward
