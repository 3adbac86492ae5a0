#pragma once

// What the workspace changes in the look of its centre dock: the start page lies over the
// centre while it holds no tab, and the tab bar of the centre's active group carries the
// input-broadcast control (on or off, how many terminals it reaches, and whether typing
// is repeated).

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <tuple>
#include <vector>

class QWidget;
class QTabBar;
class QWheelEvent;

namespace korvane::shared {
class Button;
}

namespace korvane::workspace {

class DockArea;
class TabGroup;

struct BroadcastSkinState {
  QPointer<TabGroup> centre_group;  // the group that carries the control
  std::size_t target_count = 0;
  bool active = false;
};

// The colours of the centre's tab bars: the front tab takes its terminal's background so
// that the two read as one, with a mark along its top edge.
struct DockTabLook {
  QColor bar, text, front, front_text, mark, border;
  bool operator==(const DockTabLook&) const = default;
};
QString dock_tab_sheet(const DockTabLook& look);

// "Broadcast input", "Broadcast input · Check at least two terminals" or
// "Broadcasting · N terminals".
QString broadcast_label(bool active, std::size_t targets);

// Turns a mouse wheel's vertical turn over a tab bar into a sideways move; true when the
// event is taken.
bool scroll_sideways(QTabBar* bar, QWheelEvent* wheel);

class DockSkin : public QObject {
 public:
  DockSkin(DockArea* dock, QWidget* start_page);

  QWidget* start_page() const { return start_page_; }
  void set_start_page_visible(bool visible);
  bool start_page_visible() const { return show_start_page_; }
  // Writes the broadcast state; the control moves to the new centre group.
  void set_broadcast_state(const BroadcastSkinState& state);
  // The centre's groups: their tab bars scroll sideways under a mouse wheel and take the
  // tab look.
  void set_centre_groups(const std::vector<TabGroup*>& groups);
  void set_tab_look(const DockTabLook& look);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place_start_page();
  void build_controls();
  void fit_controls();
  // The label, or the icon alone (the label in its tooltip) where the label would push
  // tabs that fit beside the icon out of the bar, or leave the front tab too little room.
  void fit_label();
  void keep_control_room();

  DockArea* dock_;
  QWidget* start_page_;
  bool show_start_page_ = false;
  BroadcastSkinState state_;
  DockTabLook look_;
  QString sheet_;
  QPointer<QWidget> controls_;
  QPointer<shared::Button> button_;
  QPointer<TabGroup> carrier_;
  std::vector<QPointer<TabGroup>> centre_groups_;
  // What fit_label last went by: the label, the tabs' least width, the group's.
  std::tuple<QString, int, int> fitted_;
  const QObject* watched_carrier_ = nullptr;  // the carrier whose size fit_label follows
  std::optional<bool> label_shown_;           // whether the control shows its label; none before it is fitted
  bool label_waits_ = false;                  // for the pointer to leave the strip
};

}  // namespace korvane::workspace
