#pragma once

// The snippets tool of the right sidebar: a summary with the two create buttons, a search
// field and one flat list of rows that reads as a tree of categories and snippets. A click
// folds a category or types a snippet into the terminal the sidebar goes with (and runs it
// when it runs on click); the hover run slot always runs it; the context menu inserts,
// runs, copies, edits, creates and deletes; rows are dragged to another place. Everything
// the panel asks for goes out as a workspace action; the store changes only there and in
// the dialogs.

#include <QAbstractListModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/actions/action.h"
#include "snippets/panel_state.h"
#include "snippets/snippet_drop.h"
#include "snippets/snippet_tree.h"
#include "tool_panel/tool_panel.h"

class QLabel;
class QListView;
class QMimeData;
class QStackedLayout;

namespace korvane::host {
class HostStore;
}
namespace korvane::shared {
class IconButton;
class TextInput;
}  // namespace korvane::shared

namespace korvane::snippets {

// The drag of a row: "application/x-korvane-snippet-node", the kind (0 category, 1
// snippet) and the id.
inline constexpr char kSnippetDragName[] = "snippet-node";
QByteArray encode_dragged(SnippetNode node);
std::optional<SnippetNode> decode_dragged(const QMimeData* data);

class SnippetRowsModel : public QAbstractListModel {
 public:
  enum Role {
    KindRole = Qt::UserRole + 1,
    IdRole,
    DepthRole,
    ElementIdRole,  // "snippet-category:<id>" or "snippet:<id>"
    CollapsedRole,
    CountRole,
    RunOnClickRole,
  };
  using QAbstractListModel::QAbstractListModel;

  // The tree must outlive the rows it gave (the panel keeps both).
  void set_rows(const SnippetTree* tree, std::vector<SnippetTreeRow> rows);
  const std::vector<SnippetTreeRow>& rows() const { return rows_; }
  std::optional<SnippetNode> node_at(int row) const;
  int row_of(SnippetNode node) const;
  // Rows are dragged only while no search filters them.
  void set_draggable(bool draggable) { draggable_ = draggable; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const SnippetTree* tree_ = nullptr;
  std::vector<SnippetTreeRow> rows_;
  bool draggable_ = true;
};

class SnippetPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  using Dispatch = std::function<void(const app::Action&)>;
  // Without a dispatch the actions go up the widget tree to the workspace.
  explicit SnippetPanel(std::shared_ptr<host::HostStore> store, Dispatch dispatcher = {}, QWidget* parent = nullptr);
  ~SnippetPanel() override;

  // The snippets are the same for every terminal.
  void follow(const tool_panel::Following&) override {}

  void toggle_snippet_category_folded(Id category);
  void reveal_node(SnippetNode node);

  QString summary() const;
  // The node the context menu acts on; none on the empty part of the list.
  std::optional<SnippetNode> context_node() const { return context_node_; }
  // The context menu for `node` (none: the empty part of the list), filled but not shown.
  void fill_context_menu(QMenu& menu, std::optional<SnippetNode> node);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend struct SnippetPanelWatch;  // the tests' look at its list, search and folds (testing/)
  class Delegate;
  // The steps of the constructor, in their order.
  QWidget* build_header();
  void build_list();
  void build_run_button();
  void build_row_tips();
  void build_empty_state();
  void build_no_match();
  void dispatch(app::ActionId id, app::Payload payload = std::monostate{});
  void on_store_changed();
  void render();
  void retranslate();
  void activate(const QModelIndex& index);
  void show_menu(const QPoint& at);
  void open_menu(const QModelIndex& index, QPoint global);
  void forget_menu_row();
  void press_slot(const QModelIndex& index);
  bool slot_at(QPoint at) const;
  // The run button stands in the slot of the snippet row under the pointer, at `at` in the
  // list's viewport; elsewhere it hides.
  void place_run_button(QPoint at);
  bool on_drag(QEvent* event);
  void start_drag(const QModelIndex& index);
  void set_drop_target(std::optional<DropTarget> target);

  std::shared_ptr<host::HostStore> store_;
  Dispatch dispatch_;
  std::uint64_t subscription_ = 0;
  std::uint64_t revision_ = 0;
  SnippetTree tree_;
  PanelState state_;
  QString query_;
  bool reset_list_ = false;
  std::optional<SnippetNode> context_node_;
  std::optional<DropTarget> drop_target_;

  QLabel* summary_ = nullptr;
  shared::IconButton* new_snippet_ = nullptr;
  shared::IconButton* new_category_ = nullptr;
  shared::TextInput* search_ = nullptr;
  QWidget* list_area_ = nullptr;
  QStackedLayout* states_ = nullptr;
  QListView* list_ = nullptr;
  SnippetRowsModel* model_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* no_match_ = nullptr;
  QLabel* empty_title_ = nullptr;
  QLabel* empty_description_ = nullptr;
  QWidget* empty_button_ = nullptr;
  shared::IconButton* run_button_ = nullptr;
  std::optional<Id> run_button_for_;

  friend class Delegate;
};

}  // namespace korvane::snippets
