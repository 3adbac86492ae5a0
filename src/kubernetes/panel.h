#pragma once

// The Kubernetes tool: the clusters that kubectl on the followed terminal's host knows,
// their namespaces and twenty kinds of resource, listed page by page with a search, each
// row opening its details. Every control dispatches a KubernetesAction; the panel
// changes only when the workspace hands the action back (handle_kubernetes_action).

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kubernetes/details.h"
#include "kubernetes/load.h"
#include "kubernetes/resource_rows.h"
#include "tool_panel/read_loop.h"
#include "tool_panel/tool_panel.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace korvane::shared {
class Dialog;
class IconButton;
class ListView;
class ReadingRow;
class SearchSelect;
class Select;
class TabBar;
class TextInput;
}  // namespace korvane::shared

namespace korvane::kubernetes {

class KubernetesPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  // The details' YAML parses on `parse_workers` (the window's syntax threads; none: where shown).
  explicit KubernetesPanel(std::shared_ptr<base::Executor> parse_workers, QWidget* parent = nullptr);

  // The tool sidebar's contract.
  void follow(const tool_panel::Following& following) override { bind_terminal(following.target, following.shown); }

  ~KubernetesPanel() override;

  void bind_terminal(std::optional<tool_panel::PanelTarget> target, bool active);
  void start_panel_query(bool reload_contexts);
  void handle_kubernetes_action(const app::KubernetesCommand& action);

  std::uint64_t section() const { return section_; }
  KubernetesDetails* details() const { return details_.data(); }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct KubernetesPanelWatch;  // the tests' look at what it shows (testing/)
  // The constructor's steps: the controls first, then what they do.
  QWidget* build_header();
  void build_filters(QWidget* header, QVBoxLayout* head);
  QWidget* build_list();
  void wire_sections();
  void wire_filters();
  void wire_list();
  void dispatch(app::KubernetesCommand command);
  void select_context(const std::string& context);
  void select_namespace(std::optional<std::string> ns);
  void select_kind(ResourceKind kind);
  void select_section(std::uint64_t section);
  void open_resource(const std::string& ns, const std::string& name);
  void close_details();
  void reset_list();
  void sync_selects();
  void retranslate();
  void render();
  void render_list();
  void open_menu(const QPoint& global, const ResourceRow& row);
  LoadSink load_sink();

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::shared_ptr<base::Executor> parse_workers_;
  std::optional<tool_panel::PanelTarget> terminal_;
  std::optional<std::string> context_;
  std::vector<std::string> contexts_;
  std::optional<std::string> namespace_;
  std::vector<std::string> namespaces_;
  SharedRows resources_;
  std::optional<std::string> selected_row_id_;
  QString search_query_;
  std::optional<std::string> error_;
  LoadHandle query_task_;
  tool_panel::ReadLoop reads_{this};  // the waits of the load on show
  QPointer<KubernetesDetails> details_;
  QPointer<shared::Dialog> details_dialog_;
  std::uint64_t section_ = 0;
  std::uint64_t generation_ = 0;
  bool active_ = false;
  bool namespaces_loaded_ = false;
  bool loading_ = false;
  ResourceKind kind_ = ResourceKind::Pod;
  ResourceKind resource_kind_ = ResourceKind::Pod;
  bool syncing_ = false;  // the panel itself sets its controls: no action comes of it

  shared::TabBar* sections_;
  shared::IconButton* refresh_;
  std::vector<std::pair<QLabel*, const char*>> row_labels_;  // with their keys
  shared::SearchSelect* context_select_;
  QWidget* namespace_row_;
  shared::SearchSelect* namespace_select_;
  QWidget* kind_row_;
  shared::Select* kind_select_;
  shared::TextInput* search_;
  QLabel* count_;
  shared::ReadingRow* reading_;
  QLabel* error_line_;
  QStackedLayout* list_stack_;
  shared::ListView* list_;
  ResourceListModel* model_;
  shared::ReadingRow* list_reading_;
  QLabel* empty_;
};

}  // namespace korvane::kubernetes
