#pragma once

// A row of mutually exclusive options. Each option is a button "<id>-<index>"; the
// selected one is drawn raised, a disabled one dimmed and never chosen. Like a group of
// radio buttons the row is one stop in the tab order (the selected option, else the first
// that can be chosen), and the arrow keys move the choice between the enabled options.

#include <QWidget>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QPushButton;

namespace korvane::shared {

struct SegmentOption {
  QString label;
  QString tooltip;  // empty: none
  bool disabled = false;
};

class SegmentedControl : public QWidget {
 public:
  SegmentedControl(std::string_view element_id, std::vector<SegmentOption> options, std::optional<int> selected,
                   std::function<void(int)> on_change, QWidget* parent = nullptr);

  std::optional<int> selected() const;
  // Shows `index` as chosen without calling the change handler.
  void set_selected(std::optional<int> index);
  QPushButton* option_button(int index) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void choose(int index);
  // Moves the choice one enabled option towards `step`; false at the row's end.
  bool step(int step);
  // The selected option, or the first one that can be chosen.
  QPushButton* tab_stop() const;
  void place_tab_stop();

  std::vector<QPushButton*> buttons_;
  std::function<void(int)> on_change_;
};

}  // namespace korvane::shared
