/*
 * Builds one PanelSlot for each row of a static table and hands it to the sidebar, which shows and
 * steers it like any tool panel. A slot creates its real panel later: after the first frame, on a
 * typed lookup, or when the sidebar says its tool is shown. Until then it keeps the last hidden
 * follow state and replays it once the panel exists. Lookups go from sidebar to slot to inner
 * panel and end with a dynamic_cast, so a tool without a slot or a panel gives null.
 */
#include "workspace/chrome/tool_panels.h"

#include "assistant/qt/panel.h"
#include "docker/docker_panel.h"
#include "gpu/gpu_panel.h"
#include "history/history_panel.h"
#include "kubernetes/panel.h"
#include "monitor/monitor_panel.h"
#include "netstat/netstat_panel.h"
#include "processes/process_panel.h"
#include "project/project_panel.h"
#include "services/service_panel.h"
#include "snippets/snippet_panel.h"
#include "tmux/tmux_panel.h"

#include <QPointer>
#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/after_first_paint.h"
#include "workspace/chrome/tool_sidebar.h"

namespace korvane::workspace {
namespace {

using settings::SidebarTool;

// A panel as the table makes it: its widget, which is also its ToolPanel.
struct MadePanel {
  // Both stay null when a row could not make its panel; PanelSlot::make() then leaves the slot
  // empty.
  QWidget* widget = nullptr;
  tool_panel::ToolPanel* panel = nullptr;
};
// Compiles only for a type that is both a QWidget and a ToolPanel. The two pointers name one
// object but may hold different addresses, so each comes from its own conversion and neither may
// be cast to the other's type.
template <class Panel>
MadePanel made(Panel* panel) {
  return {panel, panel};
}

// AfterFirstFrame: once the window has shown its first frame, or earlier when asked for;
// the sidebar is hidden at start, and its panels would hold the first frame back.
enum class Made : std::uint8_t { AfterFirstFrame, OnFirstShow };

// Trailing fields may be left out: a row with just a tool and a maker is due after the first
// frame, is always installed and gets no extra target calls.
struct ToolPanelEntry {
  SidebarTool tool;
  std::function<MadePanel(const ToolPanelParts&)> make;
  Made when = Made::AfterFirstFrame;
  // Whether the parts it needs are there; a panel without them leaves its tool's empty state.
  bool (*can_make)(const ToolPanelParts&) = nullptr;
  // For a panel that follows more of the target than its port, each time the panels
  // follow: the target, and whether its tool shows.
  void (*follow_target)(tool_panel::ToolPanel& panel, const ToolTarget& target, bool shown) = nullptr;
};

bool has_hosts(const ToolPanelParts& p) {
  return p.hosts != nullptr;
}
// A backend offered under another type counts as missing, since the lookup matches the exact type.
bool has_assistant_parts(const ToolPanelParts& p) {
  return p.hosts && p.settings && p.backends.of<assistant::qt::PanelBackend>(SidebarTool::Assistant);
}

// The assistant tells its chats apart by the terminal's host and system.
void follow_front_terminal(tool_panel::ToolPanel& panel, const ToolTarget& target, bool shown) {
  auto* assistant = dynamic_cast<assistant::qt::AssistantPanel*>(&panel);
  if (!assistant) return;
  // Stays empty for a local terminal or no target, and is passed on all the same, so the assistant
  // learns that no remote terminal is in front.
  std::optional<assistant::qt::FrontTerminal> front;
  if (target.kind == ToolTarget::Kind::Terminal)
    front = assistant::qt::FrontTerminal{.context = {.key = target.tab_key,
                                                     .host_id = target.host_id,
                                                     .host_label = target.host_name.toStdString(),
                                                     .os = target.os,
                                                     .terminal_only = target.external},
                                         .view = target.view};
  assistant->set_front_terminal(std::move(front), shown);
}

// One line per tool; a new panel adds its own.
const std::vector<ToolPanelEntry>& tool_panel_table() {
  // Built on the first call and shared from then on; each slot copies its row. Files has no row
  // because the sidebar takes that panel through set_files_panel().
  static const std::vector<ToolPanelEntry> table{
      {SidebarTool::Snippets, [](const ToolPanelParts& p) { return made(new snippets::SnippetPanel(p.hosts)); },
       Made::AfterFirstFrame, has_hosts},
      {SidebarTool::Projects, [](const ToolPanelParts& p) { return made(new project::ProjectPanel(p.hosts)); },
       Made::AfterFirstFrame, has_hosts},
      {SidebarTool::Processes, [](const ToolPanelParts&) { return made(new processes::ProcessPanel); }},
      {SidebarTool::Monitor, [](const ToolPanelParts&) { return made(new monitor::MonitorPanel); }},
      {SidebarTool::Connections, [](const ToolPanelParts&) { return made(new netstat::NetstatPanel); }},
      {SidebarTool::Services, [](const ToolPanelParts&) { return made(new services::ServicePanel); }},
      {SidebarTool::Gpu, [](const ToolPanelParts&) { return made(new gpu::GpuPanel); }},
      {SidebarTool::Docker, [](const ToolPanelParts&) { return made(new docker::DockerPanel); }},
      {SidebarTool::History, [](const ToolPanelParts&) { return made(new history::HistoryPanel); }},
      {SidebarTool::Tmux, [](const ToolPanelParts&) { return made(new tmux::TmuxPanel); }},
      {SidebarTool::Kubernetes,
       [](const ToolPanelParts& p) { return made(new kubernetes::KubernetesPanel(p.parse_workers)); },
       Made::OnFirstShow},
      {SidebarTool::Assistant,
       [](const ToolPanelParts& p) -> MadePanel {
         // Asked for again because the maker needs the backend itself, not just the yes or no of
         // has_assistant_parts.
         const auto backend = p.backends.of<assistant::qt::PanelBackend>(SidebarTool::Assistant);
         if (!backend) return {};
         return made(new assistant::qt::AssistantPanel(p.hosts, p.settings, *backend));
       },
       Made::AfterFirstFrame, has_assistant_parts, follow_front_terminal},
  };
  return table;
}

// A tool's place in the sidebar: it holds the panel, makes it when it is due, and passes
// the contract on. What the panel was told to follow before it was made, it is told then.
class PanelSlot final : public QWidget, public tool_panel::ToolPanel {
 public:
  PanelSlot(ToolPanelEntry entry, ToolPanelParts parts) : entry_(std::move(entry)), parts_(std::move(parts)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  // The panel, made now when it is due after the first frame and not made yet.
  tool_panel::ToolPanel* panel() {
    // made_once_ stops each lookup from repeating an attempt that gave no panel. A panel made on
    // first show is never made here, so a lookup before that returns null.
    if (!widget_ && !made_once_ && entry_.when == Made::AfterFirstFrame) make();
    return existing();
  }
  // panel_ is not cleared when the widget is deleted, but the QPointer is, so widget_ must be
  // tested before panel_ is used.
  tool_panel::ToolPanel* existing() const { return widget_ ? panel_ : nullptr; }
  void make_when_due() { (void)panel(); }

  void follow(const tool_panel::Following& following) override {
    // While hidden and unmade, just the latest state is kept. For Kubernetes, hidden calls end
    // here; the first one with shown true goes on and makes the panel.
    if (!widget_ && !following.shown) {
      following_ = following;
      return;
    }
    // Dropped before make(), which would otherwise replay the old state just ahead of the new one.
    following_.reset();
    // Being shown overrides the table's timing, so a tool opened before the first frame is made at
    // once.
    if (!widget_) make();
    if (widget_) panel_->follow(following);
  }
  // Unlike follow(), this call and the two below are not kept for a panel that does not exist yet.
  void reload() override {
    if (widget_) panel_->reload();
  }
  void forget(const app::TabRef& tab) override {
    if (widget_) panel_->forget(tab);
  }
  void connected(const app::TabRef& tab) override {
    if (widget_) panel_->connected(tab);
  }
  // Does nothing for panels due after the first frame. The panel is first told to follow nothing,
  // then deleted, which also clears widget_. The slot stays in the sidebar, so the tool is still
  // offered and the next follow() with shown true makes a new panel.
  void release() {
    if (entry_.when != Made::OnFirstShow || !widget_) return;
    panel_->follow({});
    delete widget_.data();
    following_.reset();
  }

 private:
  void make() {
    // Set before the attempt, so that a failed one counts too.
    made_once_ = true;
    const MadePanel made = entry_.make(parts_);
    if (!made.widget) return;
    widget_ = made.widget;
    panel_ = made.panel;
    layout()->addWidget(widget_);
    setFocusProxy(widget_);
    // Comes last, as the panel must already be in place to receive the state that was kept for it.
    if (auto following = std::exchange(following_, std::nullopt)) panel_->follow(*following);
  }

  ToolPanelEntry entry_;
  ToolPanelParts parts_;
  QPointer<QWidget> widget_;
  tool_panel::ToolPanel* panel_ = nullptr;
  bool made_once_ = false;
  std::optional<tool_panel::Following> following_;
};

// Null where the sidebar still holds its own placeholder, as for a tool whose parts were missing.
PanelSlot* slot_of(const ToolSidebar& sidebar, SidebarTool tool) {
  return dynamic_cast<PanelSlot*>(sidebar.tool_panel(tool));
}

template <class Panel>
Panel* panel_in(const ToolSidebar& sidebar, SidebarTool tool) {
  return dynamic_cast<Panel*>(tool_panel_of(sidebar, tool));
}

}  // namespace

void install_tool_panels(ToolSidebar& sidebar, const ToolPanelParts& parts) {
  // Guarded pointers, because the sidebar may be destroyed with its slots before the first frame
  // arrives.
  std::vector<QPointer<PanelSlot>> due;
  for (const auto& entry : tool_panel_table()) {
    // A panel that cannot be made here leaves its tool's empty state.
    if (entry.can_make && !entry.can_make(parts)) continue;
    // The slot takes its own copy of the parts, so the caller's need not outlive this call.
    auto* slot = new PanelSlot(entry, parts);
    sidebar.set_tool_panel(entry.tool, slot);
    if (entry.when == Made::AfterFirstFrame) due.emplace_back(slot);
  }
  ui::after_first_paint(sidebar.window(), [due = std::move(due)] {
    for (const auto& slot : due)
      if (PanelSlot* const live = slot.data()) live->make_when_due();
  });
  // Set after the loop, since set_tool_panel() already runs this hook. The lookup inside makes a
  // panel that is due, so the assistant exists from the first target it is told about.
  sidebar.follow_panels = [&sidebar](const ToolTarget& target) {
    for (const auto& entry : tool_panel_table())
      if (entry.follow_target)
        if (auto* panel = tool_panel_of(sidebar, entry.tool))
          entry.follow_target(*panel, target, sidebar.shown() && sidebar.tool() == entry.tool);
  };
  sidebar.tool_buttons = [&sidebar](SidebarTool tool, QWidget* parent) -> QWidget* {
    auto* projects = tool == SidebarTool::Projects ? project_panel(sidebar) : nullptr;
    return projects ? projects->make_header_buttons(parent) : nullptr;
  };
  // The renders during the loop ran before tool_buttons was set, so the title row is built once
  // more.
  sidebar.refresh_title_buttons();
}

// May create a widget although the sidebar is const.
tool_panel::ToolPanel* tool_panel_of(const ToolSidebar& sidebar, SidebarTool tool) {
  auto* slot = slot_of(sidebar, tool);
  return slot ? slot->panel() : nullptr;
}

tool_panel::ToolPanel* made_tool_panel_of(const ToolSidebar& sidebar, SidebarTool tool) {
  auto* slot = slot_of(sidebar, tool);
  return slot ? slot->existing() : nullptr;
}

void release_tool_panel(ToolSidebar& sidebar, SidebarTool tool) {
  if (auto* slot = slot_of(sidebar, tool)) slot->release();
}

// Like the lookups below, goes through tool_panel_of(), so asking before the first frame makes the
// panel.
processes::ProcessPanel* process_panel(const ToolSidebar& sidebar) {
  return panel_in<processes::ProcessPanel>(sidebar, SidebarTool::Processes);
}

monitor::MonitorPanel* monitor_panel(const ToolSidebar& sidebar) {
  return panel_in<monitor::MonitorPanel>(sidebar, SidebarTool::Monitor);
}

netstat::NetstatPanel* netstat_panel(const ToolSidebar& sidebar) {
  return panel_in<netstat::NetstatPanel>(sidebar, SidebarTool::Connections);
}

services::ServicePanel* service_panel(const ToolSidebar& sidebar) {
  return panel_in<services::ServicePanel>(sidebar, SidebarTool::Services);
}

gpu::GpuPanel* gpu_panel(const ToolSidebar& sidebar) {
  return panel_in<gpu::GpuPanel>(sidebar, SidebarTool::Gpu);
}

docker::DockerPanel* docker_panel(const ToolSidebar& sidebar) {
  return panel_in<docker::DockerPanel>(sidebar, SidebarTool::Docker);
}

history::HistoryPanel* history_panel(const ToolSidebar& sidebar) {
  return panel_in<history::HistoryPanel>(sidebar, SidebarTool::History);
}

tmux::TmuxPanel* tmux_panel(const ToolSidebar& sidebar) {
  return panel_in<tmux::TmuxPanel>(sidebar, SidebarTool::Tmux);
}

// Null until the tool is first shown, and again after release_tool_panel().
kubernetes::KubernetesPanel* kubernetes_panel(const ToolSidebar& sidebar) {
  return panel_in<kubernetes::KubernetesPanel>(sidebar, SidebarTool::Kubernetes);
}

// Null without a host store, as its slot was then never installed.
snippets::SnippetPanel* snippet_panel(const ToolSidebar& sidebar) {
  return panel_in<snippets::SnippetPanel>(sidebar, SidebarTool::Snippets);
}

project::ProjectPanel* project_panel(const ToolSidebar& sidebar) {
  return panel_in<project::ProjectPanel>(sidebar, SidebarTool::Projects);
}

}  // namespace korvane::workspace
