#pragma once

// The strip across the top of the workspace: the product name, the switch between the
// left sidebar's pages, a new local terminal, and on the right the host finder, the
// temporary connection, the update badge, the theme switch and the settings. The window
// keeps the system's own title bar (which moves and sizes it); this strip only carries
// the buttons, each of which dispatches one action.

#include <QWidget>
#include <optional>

#include "workspace/chrome/sidebar.h"

class QHBoxLayout;

namespace korvane::shared {
class Button;
class IconButton;
}  // namespace korvane::shared

namespace korvane::workspace {

struct UpdateBadge {
  QString text;
  bool warning = false;  // a failed download or install
};

struct TitleBarState {
  std::optional<SidebarPage> page;  // none: the left sidebar is closed
  unsigned running_forwards = 0;
  std::optional<UpdateBadge> update;
  bool compact = false;
  bool dark = false;
};

class TitleBar : public QWidget {
 public:
  explicit TitleBar(QWidget* parent = nullptr);
  void update_state(const TitleBarState& state);

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend struct TitleBarWatch;  // the tests' look at its state (testing/)
  void apply_kit_sizes();
  void fit_height();
  TitleBarState state_;
  shared::IconButton* pages_[3];
  shared::Button* local_terminal_;
  shared::Button* quick_connect_;
  shared::Button* temporary_;
  shared::Button* update_;
  shared::IconButton* theme_;
  shared::Button* settings_;
  QHBoxLayout* left_;
  QHBoxLayout* right_;
};

}  // namespace korvane::workspace
