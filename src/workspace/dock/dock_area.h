#pragma once

// The centre dock: a tree of splitters whose leaves are tab groups. Panels are added to a
// group, moved between groups and split off into new groups; a group that loses its last
// tab goes away, and a splitter left with one child gives its place to that child.

#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "workspace/dock/tab_group.h"

class QSplitter;

namespace korvane::workspace {

// Makes a panel's tab title; called again whenever the tab moves to another group.
using TitleMaker = std::function<QWidget*(QWidget* parent)>;

// The keyboard's way through a group's strip: its tab bar, the controls beside the bar, the
// controls of each tab's title (a tick box) in the order of the tabs, then what the front tab
// shows. A terminal keeps Tab for itself: the strip stands before it, or Tab never reaches
// the strip. Run again whenever one of them is made anew or moves.
void order_strip_focus(TabGroup* group);

class DockArea;
// The element id of the button of a tab strip (a tick box, the control beside the bar) that
// holds the keyboard focus; empty when none does.
QString focused_strip_button(const DockArea& dock);
// Gives the keyboard to the shown element of the dock with that id; false when none is shown.
bool focus_dock_element(const DockArea& dock, const QString& id);

class DockArea : public QWidget {
 public:
  explicit DockArea(QWidget* parent = nullptr);

  // Adds the panel as the active tab of `group`, or of the first group (depth first).
  TabGroup* add_panel(QWidget* panel, TitleMaker title, TabGroup* group = nullptr);
  // Takes the panel out of the dock and deletes it.
  void close_panel(QWidget* panel);
  // Moves the panel into `target`, or into a new group beside it for a side zone.
  void move_panel(QWidget* panel, TabGroup* target, DropZone zone);
  // Moves the panel into `target` as its tab at `index`, counted among the tabs the group has
  // before the move (the panel's own among them when it is there already).
  void place_panel(QWidget* panel, TabGroup* target, int index);
  void activate(QWidget* panel);
  // Makes the panel's tab title again (what it shows changed).
  void refresh_title(QWidget* panel);

  // The groups in tree order (depth first).
  std::vector<TabGroup*> groups() const;
  TabGroup* group_of(QWidget* panel) const;
  std::vector<QWidget*> panels() const;
  // The panel that the dock's drag data names, or null.
  QWidget* panel_by_number(quint64 number) const;
  quint64 number_of(QWidget* panel) const;

  // After every change of the tree or of a group's active tab.
  std::function<void()> on_layout_changed;
  // A tab pressed with the mouse, by its title or the bar around it: its group becomes the
  // one the keys go to, as after a click into the panel.
  std::function<void(QWidget* panel)> on_tab_pressed;
  void tab_pressed(QWidget* panel);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  TabGroup* new_group();
  void insert_tab(TabGroup* group, QWidget* panel, int index);
  void take_tab(QWidget* panel);
  TabGroup* split(TabGroup* beside, DropZone zone);
  void prune(TabGroup* group);
  void changed();

  QSplitter* root_;
  struct Entry {
    TitleMaker title;
    quint64 number = 0;
  };
  std::map<QWidget*, Entry> entries_;
  quint64 next_number_ = 1;
};

}  // namespace korvane::workspace
