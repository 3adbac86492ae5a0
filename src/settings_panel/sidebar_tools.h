#pragma once

// The sidebar tools editor of the terminal page: the tools in the sidebar and those not
// shown, as two rows of tiles. A click on a tile (press and release at most 2 px apart,
// or Space or Enter) moves its tool to the other row; so does dragging it there. Built
// again from the settings on every refresh; keeps nothing itself.

#include <QFrame>
#include <QPoint>
#include <memory>

#include "settings/settings.h"
#include "settings/store.h"

namespace korvane::settings_panel {

// A drag of a tile: the row it left (1: shown) and the tool, a byte each.
inline constexpr std::string_view kDraggedToolName = "sidebar-tool";
QByteArray encode_dragged_tool(bool from_shown, settings::SidebarTool tool);
std::optional<std::pair<bool, settings::SidebarTool>> decode_dragged_tool(const QByteArray& bytes);

class SidebarToolTile : public QFrame {
 public:
  SidebarToolTile(std::weak_ptr<settings::SettingsStore> store, settings::SidebarTool tool, bool shown,
                  QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void toggle();

  std::weak_ptr<settings::SettingsStore> store_;
  settings::SidebarTool tool_;
  bool shown_;
  std::optional<QPoint> pressed_at_;
};

QWidget* render_sidebar_tools_editor(std::weak_ptr<settings::SettingsStore> store, QWidget* parent = nullptr);

}  // namespace korvane::settings_panel
