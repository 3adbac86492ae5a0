#pragma once

// The two sidebars' widths, remembered in "sidebar_widths" (a width equal to its
// default is stored as none), and the limits the docks are kept within: each its own least
// width, and together the room the centre's pages need. A drag writes the settings once,
// half a second after it stopped; a change the store takes from elsewhere (Restore
// defaults) sizes the open docks at once.

#include <QList>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "settings/settings.h"

class QSplitter;

namespace korvane::settings {
class SettingsStore;
}

namespace korvane::workspace {

inline constexpr int kLeftWidth = 280, kLeftMinimum = 180;
inline constexpr int kToolWidth = 320, kAssistantWidth = 420, kRightMinimum = 220;
inline constexpr int kBottomMinimum = 96;

// The widths to remember from the docks' sizes (none: that dock is missing).
settings::SidebarWidths measure_sidebar_widths(const settings::SidebarWidths& remembered, std::optional<double> left,
                                               std::optional<double> right, bool assistant_mode);
// The width a dock opens with: the remembered one or the default, at least the minimum.
int left_width_of(const settings::SidebarWidths& widths);
int right_width_of(const settings::SidebarWidths& widths, bool assistant_mode);

// The least width at which no page in view in `pane` is cut. A page that scrolls only up and
// down (the settings) cannot go narrower than its rows, which its own least width does not
// tell: its scrolled part counts with the width of what it scrolls.
int width_needed(const QWidget& pane);

// The centre between the sidebars: as narrow as the pages in it allow, so that a sidebar's
// drag (or a remembered width) stops where the pages would be cut.
class CentrePane : public QWidget {
 public:
  explicit CentrePane(QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  // After the pages in view changed: the splitter lays the docks out again when that moved
  // the least width.
  void follow_pages();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int followed_ = -1;
};

// A handle's drag moves only the dock beside it. Once the centre is at its least width the
// splitter would push the far dock as well, and that dock's width, the user's own choice,
// would be lost and stored: the near dock stops there instead.
class DockDragGuard : public QObject {
 public:
  // `splitter` holds the left dock, the centre and the right dock, in this order.
  explicit DockDragGuard(QSplitter* splitter);
  // After a move of handle `index` (1: the left dock's, 2: the right dock's).
  void keep_far_dock(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSplitter* splitter_;
  QList<int> at_press_;  // the sizes when the drag began
};

// The dock a handle's drag resized.
enum class DraggedDock { Left, Right };

// Watches the docks through the callbacks, saves to the store and follows it. Only what the
// user dragged is kept: a dock pressed narrower by the window or by the other dock opening
// keeps the width it was given, and the next start opens it at that width.
class SidebarWidthKeeper : public QObject {
 public:
  static constexpr std::chrono::milliseconds kSaveDelay{500};

  SidebarWidthKeeper(std::shared_ptr<settings::SettingsStore> settings, QObject* parent = nullptr);
  ~SidebarWidthKeeper() override;

  std::function<std::optional<double>()> left_size;   // none: no left dock shown
  std::function<std::optional<double>()> right_size;  // none: no right dock shown
  // Gives the shown docks these widths (the right one's in the mode now in force).
  std::function<void(int left, int right)> resize_docks;

  bool assistant_mode() const { return assistant_mode_; }
  // Saves first what the old mode measured.
  void set_assistant_mode(bool on);
  const settings::SidebarWidths& remembered() const { return remembered_; }
  // After the user dragged the docks: the widths they stand at are the ones to keep, and a
  // difference from the stored ones starts (or restarts) the wait. With a dock, only its
  // width counts (its handle's drag); the other keeps the width the user gave it.
  void docks_changed(std::optional<DraggedDock> dragged = std::nullopt);
  // Saves at once what the user dragged and differs; the pending wait is dropped.
  void persist();

 private:
  friend struct SidebarWidthKeeperWatch;  // the tests' look at its save (testing/)
  void follow_store();

  std::shared_ptr<settings::SettingsStore> settings_;
  settings::SidebarWidths remembered_;
  settings::SidebarWidths dragged_;  // the widths the user dragged the docks to last
  bool assistant_mode_ = false;
  QTimer timer_;
  std::uint64_t watch_ = 0;
};

}  // namespace korvane::workspace
