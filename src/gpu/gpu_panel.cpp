/*
 * Reads the followed terminal's GPUs in a loop and shows the last reading filed for it. A change
 * of target, a reconnect or a refresh ends in refresh_gpus, which restarts the loop and schedules
 * probe; the parsed answer goes to apply, which files it, renders, and schedules the next probe
 * only if the filing gave a delay. Records are kept per terminal, while the fold and the menu's
 * marked pid are one for the whole panel.
 */
#include "gpu/gpu_panel.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "gpu/gpu_views.h"
#include "gpu/linux.h"
#include "gpu/probe_command.h"
#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/reading_row.h"
#include "tool_panel/panel_parts.h"
#include "tool_panel/part_column.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::gpu {

using namespace std::chrono_literals;

GpuPanel::GpuPanel(QWidget* parent, terminal::RunLater later) : QWidget(parent), reads_(this, std::move(later)) {
  shared::install_kit();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = tool_panel::body_scroll("gpu", this);
  const auto& s = shared::kit_style();
  body_ = new tool_panel::PartColumn;
  body_->column()->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  body_->column()->setSpacing(s.px(0.75));
  scroll_->setWidget(body_);
  layout->addWidget(scroll_);
  setFocusProxy(scroll_);
  render();
}

// An unchanged target and visibility return early, so a repeated call neither drops a probe in
// flight nor starts its wait again.
void GpuPanel::set_gpu_target(std::optional<tool_panel::PanelTarget> target, bool shown) {
  if (target == target_ && shown == shown_) return;
  target_ = std::move(target);
  shown_ = shown;
  refresh_gpus();
  render();
}

// The restart comes first, so a late answer to an older probe changes nothing, and both flags fall
// with the task they stood for. It doesn't render; callers that need the change shown at once do.
void GpuPanel::refresh_gpus(std::optional<std::chrono::milliseconds> first_delay) {
  reads_.restart();
  reading_ = false;
  refreshing_ = false;
  if (!target_ || !shown_) return;
  if (auto* record = records_.current(target_)) record->paused = false;
  reading_ = true;
  schedule(first_delay.value_or(0ms));
}

void GpuPanel::connected(const app::TabRef& tab) {
  if (!target_ || target_->tab != tab) return;
  refresh_gpus();
  render();
}

void GpuPanel::refresh_now() {
  refresh_gpus();
  // Set after refresh_gpus, which clears it, and taken from reading_: hidden or without a target
  // no read starts, and the button would wait for an answer that never comes.
  refreshing_ = reading_;
  render();
}

void GpuPanel::schedule(std::chrono::milliseconds delay) {
  reads_.after(delay, [this] { probe(); });
}

void GpuPanel::probe() {
  if (!target_) return;
  // The key travels with the reply, so the answer is filed under the terminal that was asked.
  const auto key = tool_panel::tab_key(target_->tab);
  auto reply = target_->port->run(gpu_probe_command());
  auto parse = [](std::string text) { return parse_gpu_probe(text); };
  reads_.read_parsed_text(std::move(reply), parse, [this, key](ParsedGpus parsed) { apply(key, std::move(parsed)); });
}

void GpuPanel::apply(const tool_panel::TabKey& key, ParsedGpus parsed) {
  // Cleared before render, because the head part's key holds it and would otherwise keep the busy
  // icon.
  refreshing_ = false;
  const auto next = file_gpu_reading(records_.at(key), std::move(parsed));
  render();
  if (next)
    schedule(*next);
  else
    reading_ = false;
}

void GpuPanel::toggle_device(const std::string& id) {
  gpu::toggle_device(fold_, id);
  render();
}

void GpuPanel::toggle_all_devices() {
  const auto* record = current_record();
  if (!record || !record->snapshot) return;
  gpu::toggle_all_devices(fold_, *record->snapshot);
  render();
}

void GpuPanel::forget_terminal(const app::TabRef& tab) {
  records_.forget(tab);
}

const TerminalGpus* GpuPanel::current_record() const {
  return records_.current(target_);
}

std::optional<ProcessToEnd> GpuPanel::process_for_pid(std::uint32_t pid) const {
  const auto* record = current_record();
  if (!record || !record->snapshot) return std::nullopt;
  return gpu::process_for_pid(*record->snapshot, pid);
}

void GpuPanel::open_process_menu(const QPoint& global) {
  if (!menu_target_) return;
  auto* menu = new shared::Menu("gpu-process-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Copied, so a later press that moves the mark can't redirect the entries of an open menu.
  const std::uint32_t pid = *menu_target_;
  QPointer<GpuPanel> self(this);
  for (bool force : {false, true}) {
    menu->add_item(
        force ? "gpu-process-kill" : "gpu-process-end",
        i18n::localize(force ? "processes.menu.kill" : "processes.menu.end"), [self, pid, force] {
          if (self)
            ui::dispatch_action(self, app::action_value(app::ActionId::EndProcess, app::EndProcessPayload{pid, force}));
        });
    menu->actions().back()->setIcon(shared::kit_icon(force ? "icons/octagon-x.svg" : "icons/circle-stop.svg"));
  }
  menu->popup(global);
}

// A new language makes every part anew.
void GpuPanel::changeEvent(QEvent* event) {
  // Some parts have a constant key, such as the loading row, and would keep their old wording if
  // only rendered again.
  if (event->type() == QEvent::LanguageChange) {
    body_->forget_parts();
    render();
  }
  QWidget::changeEvent(event);
}

// Each part is made again only when what it shows changed.
void GpuPanel::render() {
  using tool_panel::part;
  const TerminalGpus* record = current_record();
  const bool failed = record && record->status && std::holds_alternative<gpu_status::Failed>(*record->status);
  // A failure stands above the kept reading; the other statuses replace it with their message
  // alone. The builders below point into the record, so they must run before it changes.
  const bool shows_reading = record && record->snapshot && (!record->status || failed);
  std::vector<tool_panel::Part> parts;
  if (shows_reading) {
    parts = gpu_head_parts(*record->snapshot, *record, this);
    for (auto& p : gpu_body_parts(*record->snapshot, this)) parts.push_back(std::move(p));
  } else if (record && record->status) {
    parts.push_back(part("notice", std::pair{gpu_message_text(*record->status), failed}, [record, failed] {
      auto* line = new QLabel(gpu_message_text(*record->status));
      line->setTextFormat(Qt::PlainText);
      line->setWordWrap(true);
      ui::set_element_id(line, "gpu-message");
      shared::set_text_size(line, "small");
      shared::set_tone(line, failed ? "danger" : "muted");
      line->setAccessibleName(line->text());
      return static_cast<QWidget*>(line);
    }));
  } else {
    parts.push_back(part("loading", 0, [] { return static_cast<QWidget*>(new shared::ReadingRow("gpu-loading")); }));
  }
  body_->show_parts(std::move(parts));
}

}  // namespace korvane::gpu
