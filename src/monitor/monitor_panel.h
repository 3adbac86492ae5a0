#pragma once

// The system monitor tool: while it is on show with a terminal to follow it probes the
// host over that terminal's connection (at once, after 1 s, then 2 s after each answer),
// keeps each terminal's last figures, and draws the System, CPU, Memory, Network and
// Disks sections from them.

#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <variant>

#include "monitor/probe.h"
#include "tool_panel/parsed_reply.h"
#include "tool_panel/read_loop.h"
#include "tool_panel/terminal_states.h"
#include "tool_panel/tool_panel.h"

class QScrollArea;

namespace korvane::tool_panel {
class PartColumn;
}

namespace korvane::monitor {

class DiskListModel;

namespace monitor_issue {
struct NotConnected {};
struct Unsupported {
  std::optional<std::string> system;
};
struct ReadFailed {
  std::string error;
};
}  // namespace monitor_issue
using MonitorIssue = std::variant<monitor_issue::NotConnected, monitor_issue::Unsupported, monitor_issue::ReadFailed>;

struct MonitorState {
  std::optional<MonitorIssue> issue;
  std::optional<StoredSample> last_sample;  // without its system card and disks
  std::optional<MonitorReading> reading;
  std::optional<SystemInfo> system;
  std::uint64_t system_generation = 0;
  std::optional<std::vector<DiskUsage>> disks;
  Instant disks_read_at{};
};

// Which parts the next probe carries: the system card once per connection, the disks at
// most every 30 s.
ProbeParts probe_parts(const MonitorState* state, std::uint64_t generation, Instant now);
using ParsedMonitor = tool_panel::ParsedReply<MonitorProbeResult>;
// Stores one probe's outcome, parsed ("not sent" is NoAnswer).
void store_monitor_reading(MonitorState& state, ParsedMonitor parsed, std::uint64_t generation, Instant now);
// Bars of the per-core strip that fit in one row of `width` pixels at `rem` pixels per rem.
std::size_t cores_per_row(double width, double rem);

class MonitorPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  explicit MonitorPanel(QWidget* parent = nullptr);

  // The tool sidebar's contract.
  void follow(const tool_panel::Following& following) override {
    set_monitor_target(following.target, following.shown);
  }
  void forget(const app::TabRef& tab) override { forget_terminal(tab); }

  void set_monitor_target(std::optional<tool_panel::PanelTarget> target, bool active);
  // 0 the per-core list, 1 the interface list.
  void toggle_monitor_detail(std::uint8_t part);
  void forget_terminal(const app::TabRef& tab);

  const MonitorState* current_state() const;
  bool show_all_cores() const { return show_all_cores_; }
  bool show_all_interfaces() const { return show_all_interfaces_; }

  // The core strip's measured width; a change draws again.
  void set_core_strip_width(double width);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void probe();
  void schedule(std::chrono::milliseconds delay);
  void render();
  QWidget* system_tile(const SystemInfo& system, std::optional<std::chrono::nanoseconds> up) const;
  QWidget* cpu_tile(const MonitorReading& r, const std::string& cpu_model);
  QWidget* memory_tile(const MonitorReading& r) const;
  std::vector<InterfaceRate> shown_interfaces(const MonitorReading& r) const;
  QWidget* network_tile(std::size_t in_use, const std::vector<InterfaceRate>& shown);
  QWidget* disks_tile(bool empty);

  std::optional<tool_panel::PanelTarget> target_;
  bool active_ = false;
  tool_panel::TerminalStates<MonitorState> states_;
  tool_panel::ReadLoop reads_{this};
  bool first_probe_ = true;
  std::optional<double> core_strip_width_;
  bool show_all_cores_ = false;
  bool show_all_interfaces_ = false;
  bool render_due_ = false;

  QPointer<DiskListModel> disk_model_;  // of the Disks section on show
  QScrollArea* scroll_;
  tool_panel::PartColumn* body_;
};

}  // namespace korvane::monitor
