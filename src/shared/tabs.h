#pragma once

// Tab bars and the closable tab title of the dock.

#include <QTabBar>
#include <QTabWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QLabel;

namespace korvane::shared {

class Menu;
class CloseButton;

// Left and Right (and Ctrl+Tab in a Tabs) move between tabs; tab texts are literal.
class TabBar : public QTabBar {
 public:
  explicit TabBar(std::string_view element_id, QWidget* parent = nullptr);
  int add_tab(const QString& text);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool refit_queued_ = false;
};

// A tab bar sizes the widgets beside its tabs' texts (titles, counts) when they are set, and
// keeps those sizes when a change of the interface font size makes them wish for others.
// Called on a change of style or font, this sets them again at their new sizes once the event
// loop runs, when every widget has its new font; `queued` keeps one call pending per bar.
void refit_tab_buttons_later(QTabBar* bar, bool& queued);
// Fits the bars whose refit is pending now. Once a new style has reached every widget, the
// window may be drawn before the event loop comes to them (an uncovered window is drawn at
// once): a terminal would send the size it has under the old strips, and then another.
void refit_queued_tab_buttons();

class Tabs : public QTabWidget {
 public:
  explicit Tabs(std::string_view element_id, QWidget* parent = nullptr);
  int add_page(QWidget* page, const QString& title);
};

// The connection state a tab title shows: a dot in the ended, connecting or connected colour.
enum class TabStatus { Ended = 0, Connecting = 1, Connected = 2 };

// The title element of a closable dock tab: a leading element (a host mark, an icon), the
// name, an optional status dot and "modified" mark, and an optional close button. A right
// click opens the context menu that `set_menu_builder` fills. Mouse presses elsewhere fall
// through to the tab bar, so the tab is still chosen and dragged by its title.
class ClosableTabTitle : public QWidget {
 public:
  ClosableTabTitle(std::string_view element_id, const QString& name, QWidget* parent = nullptr);

  void set_leading(QWidget* leading);
  // An element right after the name (a latency badge); none takes it away.
  void set_trailing(QWidget* trailing);
  void set_name(const QString& name);
  void set_status(std::optional<TabStatus> status);
  std::optional<TabStatus> status() const { return status_; }
  void set_modified(bool modified);
  // A close button with the element id; `on_close` runs on its click.
  void set_close_button(std::string_view element_id, std::function<void()> on_close);
  void set_menu_builder(std::function<void(Menu&)> builder);

  // Narrower than the whole title, the title keeps its marks, both ends of its name and its
  // close button, and leaves out what stands after the name (the round trip and the tab's
  // own buttons) until it has room again, but for the parts of it that fit whole beside the
  // whole name: its least width is that of what it keeps, its wish that of all of it.
  // Narrower still, it leaves out its marks and shows its name cut with "…", beside its close
  // button while a few of the name's characters fit there, else alone.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  // The least width at which the title still shows what stands after its name: a tab strip
  // short of room cuts the name down to this before it lets the buttons go.
  int least_width_with_trailing() const;
  // The width of the whole title less what stands after its name: wider than that, a title
  // that leaves those out would only show empty room.
  int width_without_trailing() const;
  // The width the title takes of `room`: all of it where it shows all it has or cuts its name;
  // between the two, its whole name and the parts after it that fit whole there, from the
  // first (its round trip, then its buttons); short of its least, what its cut name and its
  // close button draw, or all of it where its name shows alone. The rest would be empty.
  int width_within(int room) const;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int trailing_room() const;
  int trailing_room(std::size_t count) const;
  std::size_t trailing_parts_within(int room) const;
  int row_height(bool least) const;
  void fit_trailing();
  void size_row();

  QWidget* leading_ = nullptr;
  QWidget* trailing_ = nullptr;
  QLabel* name_;
  QLabel* modified_;
  CloseButton* close_ = nullptr;
  std::optional<TabStatus> status_;
  std::function<void(Menu&)> menu_builder_;
};

// What goes beside a tab's name: its round trip, then its buttons (each a button or a row of
// them), for `ClosableTabTitle::set_trailing`; null when both are missing. The buttons take no
// focus, as the close button does not (the tab's menu offers the same to the keyboard).
QWidget* tab_trailing(QWidget* latency, const std::vector<QWidget*>& buttons, QWidget* parent);

// Where a tab stands among the tabs of its group.
struct TabPlace {
  int index = 0;  // from 0
  int count = 1;
};

// The place of `page` in the tab widget that shows it; none while no tab widget does.
std::optional<TabPlace> tab_place_of(const QWidget* page);

}  // namespace korvane::shared
