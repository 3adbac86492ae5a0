#pragma once

// The file pane's two toolbar rows, which give way rather than run past a narrow pane (a
// Files tool, an SFTP tab beside the hosts list, a large font): the first row puts its last
// buttons into its overflow menu and narrows its folder list, which gives way only where
// not even its least width is left (the menu then offers its choices); the second shows
// its labelled buttons as icons alone.

#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace korvane::shared {
class Button;
class IconButton;
class Menu;
}  // namespace korvane::shared

namespace korvane::explorer::qt {

class ActionRow : public QWidget {
 public:
  using QWidget::QWidget;
  void add_labelled(shared::Button* button, QString label) { labelled_.push_back({button, std::move(label)}); }
  void relabel(shared::Button* button, const QString& label);
  // As narrow as the row is with its labelled buttons shown as icons.
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void set_compact(bool compact);
  void fit();
  std::vector<std::pair<shared::Button*, QString>> labelled_;
  bool compact_ = false;
  bool fitting_ = false;
  int least_ = 0;  // the row's least width when compact, once measured
};

class NavigationRow : public QWidget {
 public:
  using QWidget::QWidget;
  // `widget` gives way last, after every button; while it has, `offer` adds what it offered
  // to the end of the overflow menu.
  void set_yielding(QWidget* widget, std::function<void(shared::Menu&)> offer) {
    yielding_ = widget;
    offer_yielded_ = std::move(offer);
  }
  void set_wanted(bool wanted);
  // `more` opens the menu of the buttons among `controls` (buttons and dividers, in the
  // row's order) that the row has no room for; the last go first.
  void set_overflow(shared::IconButton* more, std::vector<QWidget*> controls);
  // Whether the pane offers the control at all; the row decides whether it has the room.
  void set_offered(QWidget* control, bool offered);
  // The offered buttons in the overflow menu, in the row's order.
  std::vector<shared::IconButton*> overflowed() const;
  // Everything that can give way gone: the bookmarks button and the overflow button.
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // A new language or font changes what the folder list needs without a resize.
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Control {
    QWidget* widget;
    bool offered;
  };
  // What the row shows: the folder list, each of the controls, the overflow button.
  struct Shown {
    bool yielding;
    std::vector<bool> controls;
    bool more;
  };
  int need(const Shown& shown) const;
  void fill_menu(shared::Menu& menu) const;
  void fit();
  bool yielded() const;
  QWidget* yielding_ = nullptr;
  std::function<void(shared::Menu&)> offer_yielded_;
  shared::IconButton* more_ = nullptr;
  std::vector<Control> controls_;
  bool wanted_ = true;
  bool fitting_ = false;
};

}  // namespace korvane::explorer::qt
