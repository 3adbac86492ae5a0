#pragma once

// The tool switch: a column at the window's right edge with a button per tool offered
// for the terminal the tool sidebar follows; a click shows that tool, or hides the
// sidebar when it shows it already. Tools whose panel is not built are not offered.

#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "settings/sidebar_tool.h"

class QEvent;
class QFontMetrics;
class QVBoxLayout;

namespace korvane::workspace {

// The lines a tool's name takes under its icon, each at most `width` wide.
QStringList tool_label_lines(const QFontMetrics& metrics, const QString& name, int width);

class ToolSwitch : public QWidget {
 public:
  explicit ToolSwitch(QWidget* parent = nullptr);
  // Buttons made anew only when the offered tools or the compact mode change.
  void show_tools(const std::vector<settings::SidebarTool>& offered, std::optional<settings::SidebarTool> current,
                  bool compact);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct ToolSwitchWatch;  // the tests' look at its tools (testing/)
  void rebuild(bool compact);
  void size_column();

  QVBoxLayout* column_ = nullptr;
  std::vector<settings::SidebarTool> tools_;
  bool compact_ = false;
  bool built_ = false;
};

}  // namespace korvane::workspace
