#pragma once

// The left sidebar: one of three pages (hosts, port forwards, credentials). The panels
// that fill the pages are plugged in by their owners, or made when their page is first
// wanted; a page without one shows an empty state. Whether the sidebar shows at all is the
// workspace's (its left dock).

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QStackedLayout;

namespace korvane::workspace {

enum class SidebarPage : std::uint8_t { Hosts = 0, Forwards = 1, Credentials = 2 };

class Sidebar : public QWidget {
 public:
  explicit Sidebar(SidebarPage page = SidebarPage::Hosts, QWidget* parent = nullptr);

  // Puts `panel` on the page, in place of what it showed (which is deleted).
  void set_page_panel(SidebarPage page, QWidget* panel);
  // Makes the page's panel, in the parent given, when the page is first shown or its panel
  // asked for: a page the window starts without showing costs nothing before its first
  // frame. The page shown now gets its panel at once.
  using PanelMaker = std::function<QWidget*(QWidget* parent)>;
  void set_page_maker(SidebarPage page, PanelMaker make);
  // What a page's panel is best made in: placed there, it is not styled again for a new parent.
  QWidget* page_parent() const { return holder_; }
  // The page's panel, made now if it was still to be made.
  QWidget* page_panel(SidebarPage page);
  // The page's panel or empty state as it stands now; nothing is made.
  QWidget* made_page_panel(SidebarPage page) const { return panels_[static_cast<int>(page)]; }
  SidebarPage page() const { return page_; }
  // Shows the page and moves the focus into it.
  void show_page(SidebarPage page);
  bool holds_focus() const;

 private:
  QWidget* holder_;
  QStackedLayout* stack_;
  std::array<QWidget*, 3> panels_{};
  std::array<PanelMaker, 3> makers_{};
  SidebarPage page_;
};

}  // namespace korvane::workspace
