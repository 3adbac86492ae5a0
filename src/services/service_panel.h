#pragma once

// The services tool: while it is on show with a terminal to follow it lists the host's
// systemd services over that terminal's connection (once per refresh, again every 2 s
// only while the terminal is not connected), keeps each terminal's last list, and shows
// it filtered, searched and grouped, with each unit's commands and details at hand.

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "tool_panel/panel_parts.h"
#include "tool_panel/read_loop.h"
#include "tool_panel/terminal_states.h"
#include "tool_panel/tool_panel.h"
#include "services/list_rows.h"

class QLabel;

namespace korvane::shared {
class ListView;
class TabBar;
class TextInput;
}  // namespace korvane::shared

namespace korvane::tool_panel {
class RowList;
}

namespace korvane::services {

class ServiceListModel;
using tool_panel::PanelTarget;
using tool_panel::TabKey;

namespace list_status {
struct NotConnected {};
struct Unsupported {
  std::optional<std::string> system;
};
struct ReadFailed {
  std::string error;
};
}  // namespace list_status
using ServiceListStatus = std::variant<list_status::NotConnected, list_status::Unsupported, list_status::ReadFailed>;

struct ServiceTerminalState {
  std::optional<ServiceListStatus> status;
  std::shared_ptr<const ServiceSnapshot> snapshot;
};

// A run's output parsed, off the UI thread.
using ParsedServices = tool_panel::ParsedReply<std::variant<ServiceSnapshot, ServicesUnsupported>>;
// Files one run's outcome: a good read replaces the list, a failure keeps it.
void apply_services_probe(ServiceTerminalState& state, ParsedServices parsed);
QString status_text(const ServiceListStatus& status);

class ServicePanel : public QWidget, public tool_panel::ToolPanel {
 public:
  explicit ServicePanel(QWidget* parent = nullptr);

  // The tool sidebar's contract.
  void follow(const tool_panel::Following& following) override {
    set_service_target(following.target, following.shown);
  }
  // After a command of the panel: the host takes a moment to show its effect.
  void reload() override { start_services_refresh(); }
  void forget(const app::TabRef& tab) override { forget_terminal(tab); }

  void set_service_target(std::optional<PanelTarget> target, bool shown);
  void start_services_refresh();
  void forget_terminal(const app::TabRef& tab);
  void set_service_filter(ServiceFilter filter);

  // Of the list on show.
  std::optional<ServiceUnit> find_service_unit(std::string_view name) const;
  const std::optional<PanelTarget>& target() const { return target_; }
  bool refreshing() const { return refreshing_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct ServicePanelWatch;  // the tests' look at its filter (testing/)
  void retranslate();
  const ServiceTerminalState* current_state() const;
  void probe();
  void apply(const TabKey& key, ParsedServices parsed);
  void render();
  void render_list();
  void open_menu(const QPoint& global, const ServiceUnit& unit);
  void dispatch_show(const std::string& id);
  void dispatch_command(const std::string& id, ServiceCommand command);
  bool click_at(const QPoint& pos);

  std::optional<PanelTarget> target_;
  bool shown_ = false;
  tool_panel::TerminalStates<ServiceTerminalState> states_;
  tool_panel::ReadLoop reads_{this};
  bool refreshing_ = false;
  ServiceFilter filter_ = ServiceFilter::All;
  QString query_;
  // The entries last drawn: a refresh that changes them brings the list back to its top.
  std::vector<ListEntry> last_entries_;

  tool_panel::ListFrame frame_{};
  shared::TextInput* search_;
  shared::TabBar* tabs_;
  std::vector<QLabel*> tab_counts_;  // beside each filter's name, muted
  tool_panel::RowList* list_box_;
  shared::ListView* rows_;
  ServiceListModel* model_;
  QLabel* empty_;
};

}  // namespace korvane::services
