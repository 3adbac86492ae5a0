#pragma once

// The GPU tool: while it is on show with a terminal to follow it reads the host's NVIDIA
// GPUs and Ascend NPUs over that terminal's connection (2 s after each answer, stopping
// after a failure, a host without the tools or a tool that timed out, until Refresh or
// the terminal's reconnect),
// keeps each terminal's last reading, and shows the overview, the device cards and the
// compute processes, whose menu ends or kills one.

#include <QWidget>
#include <map>
#include <optional>

#include "gpu/reading.h"
#include "tool_panel/read_loop.h"
#include "tool_panel/terminal_states.h"
#include "tool_panel/tool_panel.h"

class QScrollArea;

namespace korvane::tool_panel {
class PartColumn;
}

namespace korvane::gpu {

class GpuPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  // `later` runs the panel's waits (a Qt timer), unless a test gives its own clock; the
  // host is reached through the followed target's port.
  explicit GpuPanel(QWidget* parent = nullptr, terminal::RunLater later = {});

  // The tool sidebar's contract.
  void follow(const tool_panel::Following& following) override { set_gpu_target(following.target, following.shown); }
  // After a command of the panel: the host takes a moment to show its effect.
  void reload() override { refresh_gpus(kGpuReadAfterEnd); }
  void forget(const app::TabRef& tab) override { forget_terminal(tab); }
  // A reconnect may have brought the tools (or taken them away): read again at once.
  void connected(const app::TabRef& tab) override;

  void set_gpu_target(std::optional<tool_panel::PanelTarget> target, bool shown);
  // Drops the running reading; reads again after `first_delay` (at once without one).
  void refresh_gpus(std::optional<std::chrono::milliseconds> first_delay = std::nullopt);
  // The Refresh button: reads at once and shows the button busy until the answer.
  void refresh_now();
  void toggle_device(const std::string& id);
  void toggle_all_devices();
  void forget_terminal(const app::TabRef& tab);

  const TerminalGpus* current_record() const;
  // Of the reading on show, for the end and kill handler.
  std::optional<ProcessToEnd> process_for_pid(std::uint32_t pid) const;
  bool refreshing() const { return refreshing_; }
  const GpuFold& fold() const { return fold_; }
  void set_process_menu_target(std::optional<std::uint32_t> pid) { menu_target_ = pid; }
  // The compute process menu at `global`: End and Kill for the marked process, else nothing.
  void open_process_menu(const QPoint& global);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct GpuPanelWatch;  // the tests' look at what it reads and for whom (testing/)
  void schedule(std::chrono::milliseconds delay);
  void probe();
  void apply(const tool_panel::TabKey& key, ParsedGpus parsed);
  void render();

  tool_panel::ReadLoop reads_;
  std::optional<tool_panel::PanelTarget> target_;
  bool shown_ = false;
  tool_panel::TerminalStates<TerminalGpus> records_;
  bool reading_ = false;  // a reading task stands (waiting or in flight)
  bool refreshing_ = false;
  GpuFold fold_;
  std::optional<std::uint32_t> menu_target_;
  QScrollArea* scroll_;
  tool_panel::PartColumn* body_;
};

}  // namespace korvane::gpu
