#pragma once

// The Projects tool of the right sidebar: the saved local terminals as one flat list that
// reads as a tree of groups, each row marked open or closed, the one in front highlighted.
// A click folds a group or opens a terminal (its tab comes forward); the plus slot of a
// group and the hover trash slot of a terminal, the context menu, the header and the empty
// state's buttons and drag and drop ask for the rest. Everything the panel asks for goes
// out as a workspace action; the store changes only there and in the name dialog.

#include <QAbstractListModel>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/actions/action.h"
#include "project/project_tree.h"
#include "tool_panel/tool_panel.h"

class QBoxLayout;
class QLabel;
class QListView;
class QMenu;
class QMimeData;
class QStackedLayout;

namespace korvane::host {
class HostStore;
}

namespace korvane::project {

// The drag of a row: "application/x-korvane-project-node", the kind (0 group, 1 saved
// terminal) and the id.
inline constexpr char kProjectDragName[] = "project-node";
QByteArray encode_dragged(ProjectNode node);
std::optional<ProjectNode> decode_dragged(const QMimeData* data);

class ProjectRowsModel : public QAbstractListModel {
 public:
  enum Role {
    KindRole = Qt::UserRole + 1,  // 0 group, 1 saved terminal
    IdRole,
    FlagRole,       // a group: folded; a terminal: inside a group
    ElementIdRole,  // "terminal-group-row:<id>" or "saved-terminal-row:<id>"
    FolderRole,     // a terminal's folder as shown
    FullFolderRole,
    OpenRole,
  };
  using QAbstractListModel::QAbstractListModel;

  struct Texts {
    std::map<Id, std::string> groups;
    std::map<Id, TerminalDisplay> terminals;
    std::set<Id> open;
  };
  // Replaces the rows only when they changed, so that the current row and the scroll
  // stay; the texts are taken in any case.
  void set_rows(std::vector<ProjectRow> rows, Texts texts);
  const std::vector<ProjectRow>& rows() const { return rows_; }
  std::optional<ProjectNode> node_at(int row) const;
  int row_of(ProjectNode node) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<ProjectRow> rows_;
  Texts texts_;
};

class ProjectPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  using Dispatch = std::function<void(const app::Action&)>;
  // Without a dispatch the actions go up the widget tree to the workspace.
  explicit ProjectPanel(std::shared_ptr<host::HostStore> store, Dispatch dispatcher = {}, QWidget* parent = nullptr);
  ~ProjectPanel() override;

  // The saved terminals are the same for every terminal.
  void follow(const tool_panel::Following&) override {}

  // The workspace's report: the saved terminals with an open tab and the one in front,
  // which the list scrolls to when it changed. A report that changes nothing draws nothing.
  void set_open_terminals(std::set<Id> open, std::optional<Id> front);
  // The live title of an open saved terminal's tab; none: it has none any more.
  void set_terminal_title(Id id, std::optional<std::string> title);
  // "new-project-terminal" and "new-terminal-group" for the sidebar's title row.
  QWidget* make_header_buttons(QWidget* parent);

  QWidget* empty_state() const { return empty_; }
  // What the context menu is about; none on the empty part of the list.
  std::optional<ProjectNode> menu_target() const { return menu_target_; }
  // The context menu for `node` (none: the empty part of the list), filled but not shown.
  void fill_context_menu(QMenu& menu, std::optional<ProjectNode> node);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The empty state's two buttons side by side while both show their labels whole there.
  void fit_empty_buttons();
  void changeEvent(QEvent* event) override;

 private:
  friend struct ProjectPanelWatch;  // the tests' look at its list and open terminals (testing/)
  class Delegate;
  void dispatch(app::ActionId id, app::Payload payload = std::monostate{});
  void new_terminal();
  void new_group();
  void render();
  void retranslate();
  void activate(const QModelIndex& index);
  void show_menu(const QPoint& global);
  bool list_key(QKeyEvent* key);
  void open_menu(const QModelIndex& index, QPoint global);
  void forget_menu_row();
  bool slot_at(QPoint at) const;
  void press_slot(const QModelIndex& index);
  bool on_drag(QEvent* event);
  void start_drag(const QModelIndex& index);
  void scroll_to_front();

  std::shared_ptr<host::HostStore> store_;
  Dispatch dispatch_;
  std::uint64_t subscription_ = 0;
  std::set<Id> open_;
  std::optional<Id> front_;
  std::map<Id, std::string> titles_;
  std::optional<ProjectNode> menu_target_;
  std::optional<std::pair<ProjectNode, ProjectTarget>> drop_target_;

  QStackedLayout* states_ = nullptr;
  QListView* list_ = nullptr;
  ProjectRowsModel* model_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* empty_title_ = nullptr;
  QLabel* empty_description_ = nullptr;
  QWidget* empty_new_terminal_ = nullptr;
  QWidget* empty_new_group_ = nullptr;
  QWidget* empty_buttons_ = nullptr;
  QBoxLayout* empty_buttons_layout_ = nullptr;

  friend class Delegate;
};

}  // namespace korvane::project
