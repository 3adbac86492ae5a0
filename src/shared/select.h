#pragma once

// A drop-down choice among texts. Up and Down change the choice while closed; Space,
// Enter or Alt+Down open the list, where the arrows move and Enter takes the choice.

#include <QComboBox>
#include <QEvent>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane::shared {

class Select : public QComboBox {
 public:
  Select(std::string_view element_id, std::vector<QString> options, std::optional<int> selected,
         const QString& placeholder = {}, QWidget* parent = nullptr);

  void set_options(std::vector<QString> options, std::optional<int> selected);
  std::optional<int> selected() const;
  // Called with the chosen index when the user changes the choice (not when set here).
  void on_change(std::function<void(int)> handler);
  // Drawn with the danger border; cleared by the user's next choice.
  void set_invalid(bool invalid);
  bool invalid() const;
  // Off: the select asks for no width of its own options and takes what its place gives
  // it, for long lists of the user's names (every option's text is shaped at each size
  // query otherwise). On by default.
  void set_width_from_options(bool from_options);
  void showPopup() override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QSize placed_hint(int width) const;
  int widest_option() const;

  bool setting_ = false;
  bool width_from_options_ = true;
  bool kit_view_ = false;
  bool shown_ = false;
  mutable std::optional<int> widest_;  // the widest option's advance, measured once
  std::vector<QEvent::Type> waiting_;  // changes held back until the list is made
  std::function<void(int)> on_change_;
};

// The chevron at the right end of a select-like control, painted over it.
void paint_select_chevron(QWidget& widget);
// The room the chevron takes at the control's right end, its gap from the text included:
// a text drawn whole ends before it.
int select_chevron_room();

}  // namespace korvane::shared
