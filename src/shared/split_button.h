#pragma once

// A button with a menu beside it: the split button runs its main action on a click and
// opens its menu from the arrow part; the drop-down button opens its menu on a click (or
// Space, Enter, Alt+Down). The menu is built anew each time it opens, so it always shows
// the present state.

#include <QWidget>
#include <functional>
#include <string_view>

class QToolButton;

namespace korvane::shared {

class Button;
class IconButton;
class Menu;

// Called with an empty menu to fill before it shows.
using MenuBuilder = std::function<void(Menu& menu)>;

// Element ids: the whole control `element_id`, its parts `main_id` and
// `element_id` + "-arrow"; the menu `element_id` + "-list".
class SplitButton : public QWidget {
 public:
  SplitButton(std::string_view element_id, std::string_view main_id, const QString& text, std::string_view icon_path,
              QWidget* parent = nullptr);
  Button* main() const { return main_; }
  IconButton* arrow() const { return arrow_; }
  void on_click(std::function<void()> handler);
  void set_menu(MenuBuilder builder) { builder_ = std::move(builder); }
  void open_menu();

 private:
  std::string id_;
  Button* main_;
  IconButton* arrow_;
  MenuBuilder builder_;
};

class DropDownButton : public QWidget {
 public:
  DropDownButton(std::string_view element_id, const QString& text, std::string_view icon_path,
                 QWidget* parent = nullptr);
  Button* button() const { return button_; }
  void set_menu(MenuBuilder builder) { builder_ = std::move(builder); }
  void open_menu();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string id_;
  Button* button_;
  MenuBuilder builder_;
};

}  // namespace korvane::shared
