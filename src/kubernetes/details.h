#pragma once

// The details of one resource, in the panel's modal dialog: the object read by kubectl on
// the terminal's host, its status and scope, and the tabs Details (the overview rows),
// Commands (kubectl lines to copy) and YAML (read-only). Every control dispatches a
// KubernetesAction; the view changes when the panel hands it back (apply_kubernetes_action).
// The dialog stands beside the workspace, not inside it: what its controls and keys ask
// goes on from the action origin (the panel), whose parents reach the workspace.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/actions/payloads.h"
#include "kubernetes/commands.h"
#include "kubernetes/listing.h"
#include "kubernetes/logs.h"
#include "kubernetes/metrics_poll.h"
#include "kubernetes/object.h"
#include "kubernetes/properties.h"
#include "kubernetes/query.h"
#include "kubernetes/relations.h"
#include "tool_panel/read_loop.h"

class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace korvane::base {
class Executor;
}
namespace korvane::shared {
class Badge;
class Button;
class Checkbox;
class CodeEditor;
class Dialog;
class IconButton;
class ReadingRow;
class Select;
class TabBar;
class TextInput;
}  // namespace korvane::shared

namespace korvane::kubernetes {

class LogLinesModel;
class PerformancePage;
class CopyTextButton;
class MutationFlow;
class RelationsTab;

// The numbers SelectDetailsTab carries.
enum class DetailsTab : std::uint8_t {
  Details = 0,
  Logs = 1,
  Commands = 2,
  Relationships = 3,
  Yaml = 4,
  Performance = 5
};
// The tabs a resource of `kind` offers, in strip order.
std::vector<DetailsTab> details_tabs(ResourceKind kind);
// "Pod · default/web-1 · prod"; a cluster-scoped one without the slash.
std::string scope_line(const ResourceRef& ref, std::string_view context);

class KubernetesDetails : public QWidget {
 public:
  // A large YAML is parsed for its colours on `parse_workers`; without them, where it is
  // shown.
  KubernetesDetails(ResourceRef resource, std::string context, SendExec send,
                    std::optional<RowStatus> status = std::nullopt,
                    std::shared_ptr<base::Executor> parse_workers = nullptr, QWidget* parent = nullptr);
  ~KubernetesDetails() override;

  const std::string& context() const { return context_; }
  // The name to ask about when closing would lose an edited YAML; none while nothing is edited.
  std::optional<std::string> unsaved_yaml_name() const;
  // Whether it carries out edit, restart and delete; the row menus offer them only then.
  static constexpr bool runs_operations() { return true; }
  // Edit YAML, Restart and Delete, their confirmation and run.
  MutationFlow& edits() const { return *edits_; }
  RelationsTab& relations() const { return *relations_; }

  void apply_kubernetes_action(const app::KubernetesCommand& action);
  // The panel follows another terminal, or goes: every read stops, the view says it is not
  // connected and its commands are disabled for good; an edited draft stays for the user to
  // copy or discard.
  void mark_disconnected();
  // The widget the view's actions go on from; none leaves them to the view's own parents.
  void set_action_origin(QWidget* origin) { origin_ = origin; }
  QWidget* action_origin() const { return origin_.data(); }
  // Shows `target` with the one on show kept for Back (a related object opened from here).
  void open_related(ResourceRef target, std::optional<std::string> expected_uid = std::nullopt);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend class MutationFlow;
  friend class RelationsTab;
  friend class DetailsState;    // the tests' readings (testing/details_state.h)
  friend struct MetricsTiming;  // the tests' clock and timer of the readings (testing/metrics_timing.h)
  void relay_actions();
  void load_resource();
  void apply_load(std::expected<LoadedObject, std::string> result, std::uint64_t generation);
  void navigate(ResourceRef target, std::optional<std::string> expected_uid);
  void select_tab(DetailsTab tab);
  void back();
  void dispatch(app::KubernetesCommand command);
  void render();
  void render_header();
  void render_tabs();
  void render_details_tab();
  void render_commands_tab();
  void render_yaml_tab();
  void build_logs_page();
  void render_logs_tab();
  void start_log_retrieval();
  void reset_logs();
  bool apply_logs_result(std::expected<std::string, std::string> result, std::uint64_t request);
  // A new log request: the waits of the one before are dropped.
  void next_log_request();
  // After a change of the search or the lines; `reset_scroll` takes the list to its top when
  // the matches changed (a live, auto-scrolled list goes to its end instead).
  void update_log_search(bool reset_scroll);
  void start_metrics();
  void stop_metrics();
  void reset_related_pods();
  void read_related_pods_when_wanted();
  void read_related_pods(std::shared_ptr<std::vector<ListScope>> scopes, std::size_t at, std::uint64_t generation);
  void apply_related_pods(std::expected<std::vector<ResourceRow>, std::string> result, std::uint64_t generation);
  void open_related_pod(const std::string& name);
  // On the Details tab only a resource that selects pods shows them; elsewhere they always stand.
  void render_related_pods(QVBoxLayout* column, QWidget* page, bool details_tab);
  // A workload's Logs tab: its pods, one of which the user opens for its logs.
  void render_pod_choice_tab();

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  QPointer<QWidget> origin_;
  std::unique_ptr<MutationFlow> edits_;
  std::unique_ptr<RelationsTab> relations_;
  ResourceRef resource_;
  std::string context_;
  SendExec send_;
  std::optional<std::string> expected_uid_;
  std::optional<RowStatus> status_;
  std::vector<ResourceRef> back_stack_;
  std::uint64_t load_generation_ = 0;
  std::uint64_t metrics_generation_ = 0;
  bool loading_ = false;
  std::optional<std::string> load_error_;
  std::optional<Json> resource_json_;
  std::string yaml_text_;
  std::vector<ResourceProperty> overview_rows_;
  DetailsTab active_tab_ = DetailsTab::Details;
  bool show_all_properties_ = false;
  bool syncing_ = false;
  bool disconnected_ = false;

  std::string log_container_;
  std::uint32_t log_tail_ = 1000;
  std::string log_since_ = "1h";
  bool log_previous_ = false;
  bool log_live_ = false;
  bool log_follow_ = false;
  bool log_regex_ = false;
  std::uint64_t log_request_ = 0;
  tool_panel::ReadLoop loads_{this};  // the waits of the resource's load and its related pods
  tool_panel::ReadLoop logs_{this};   // the waits of the log request on show
  bool log_reading_ = false;
  bool log_clipped_ = false;
  std::optional<std::string> log_error_;
  std::shared_ptr<const std::string> log_buffer_;
  std::vector<std::string_view> log_all_lines_;  // into log_buffer_
  std::vector<std::string> log_shown_lines_;
  LogMatches log_matches_;
  std::optional<std::string> log_search_error_;
  std::shared_ptr<std::function<void()>> log_task_;

  std::optional<std::string> pod_selector_;  // of the loaded object; none when it selects no pods
  std::vector<ResourceRow> related_pods_;
  std::vector<TaggedObject> related_reading_;
  bool related_pods_loading_ = false;
  bool related_pods_read_ = false;
  std::optional<std::string> related_pods_error_;
  ListingHandle related_listing_;

  MetricsReadings metrics_;
  MetricsHandle metrics_task_;
  // None outside tests: the steady clock and the UI's timer.
  std::function<std::chrono::steady_clock::time_point()> metrics_now_;
  terminal::RunLater metrics_wait_;

  shared::IconButton* back_;
  QLabel* scope_;
  QLabel* container_line_;
  shared::Badge* badge_;
  shared::IconButton* refresh_;
  shared::TabBar* tabs_;
  QLabel* error_;
  QStackedWidget* body_;
  QWidget* submitted_page_;  // all the body shows once the resource was deleted or its pod restarted
  QLabel* submitted_;
  QScrollArea* details_scroll_;
  QScrollArea* commands_scroll_;
  QWidget* yaml_page_;
  QLabel* yaml_note_;
  shared::ReadingRow* yaml_reading_;
  shared::CodeEditor* yaml_editor_;
  QWidget* logs_page_;
  QScrollArea* pod_choice_scroll_;
  shared::Select* log_container_select_;
  shared::Select* log_tail_select_;
  shared::Select* log_since_select_;
  shared::Checkbox* log_previous_check_;
  shared::Checkbox* log_live_check_;
  shared::Checkbox* log_follow_check_;
  shared::Button* log_read_;
  shared::TextInput* log_search_;
  shared::Checkbox* log_regex_check_;
  QLabel* log_count_;
  CopyTextButton* log_copy_;
  shared::ReadingRow* log_reading_row_;
  QLabel* log_error_line_;
  QLabel* log_regex_error_;
  QLabel* log_note_;
  QLabel* log_clipped_line_;
  QLabel* log_container_label_;
  QLabel* log_tail_label_;
  QLabel* log_since_label_;
  QLabel* log_empty_;
  QListView* log_list_;
  LogLinesModel* log_model_;
  QScrollArea* performance_scroll_;
  PerformancePage* performance_;
};

// "Discard changes to <name>?"; `discard` runs when the user confirms.
shared::Dialog* ask_to_discard_yaml(const std::string& name, QWidget* over, std::function<void()> discard);
// "Kubernetes · <name>", 58 rem wide at most (94% of the window), 90% of its height;
// `closed` runs once it has gone, however it was closed. A dismissal while the YAML has
// unsaved changes asks first and keeps the dialog open.
shared::Dialog* open_details_dialog(KubernetesDetails* details, QWidget* window, std::function<void()> closed);

}  // namespace korvane::kubernetes
