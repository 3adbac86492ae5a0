#include "gpu/gpu_panel.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "gpu/gpu_views.h"
#include "gpu/probe_command.h"
#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/reading_row.h"
#include "tool_panel/panel_parts.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::gpu {

using namespace std::chrono_literals;

GpuPanel::GpuPanel(QWidget* parent, terminal::RunLater later) : QWidget(parent), reads_(this, std::move(later)) {
  shared::install_kit();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = tool_panel::body_scroll("gpu", this);
  layout->addWidget(scroll_);
  setFocusProxy(scroll_);
  render();
}

void GpuPanel::set_gpu_target(std::optional<tool_panel::PanelTarget> target, bool shown) {
  if (target == target_ && shown == shown_) return;
  target_ = std::move(target);
  shown_ = shown;
  refresh_gpus();
  render();
}

void GpuPanel::refresh_gpus(std::optional<std::chrono::milliseconds> first_delay) {
  reads_.restart();
  reading_ = false;
  refreshing_ = false;
  if (!target_ || !shown_) return;
  if (auto* record = records_.current(target_)) record->paused = false;
  reading_ = true;
  schedule(first_delay.value_or(0ms));
}

void GpuPanel::refresh_now() {
  refresh_gpus();
  refreshing_ = reading_;
  render();
}

void GpuPanel::schedule(std::chrono::milliseconds delay) {
  reads_.after(delay, [this] { probe(); });
}

void GpuPanel::probe() {
  if (!target_) return;
  const auto key = tool_panel::tab_key(target_->tab);
  auto reply = target_->port->run(gpu_probe_command());
  reads_.read_output(std::move(reply), [this, key](terminal::ExecOutcome outcome) { apply(key, outcome); });
}

void GpuPanel::apply(const tool_panel::TabKey& key, const terminal::ExecOutcome& outcome) {
  refreshing_ = false;
  const auto next = apply_gpu_result(records_.at(key), outcome);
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

// Everything it shows is built again at each render, in the language of the moment.
void GpuPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) render();
  QWidget::changeEvent(event);
}

void GpuPanel::render() {
  const auto& s = shared::kit_style();
  const int scroll_at = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  column->setSpacing(s.px(0.75));
  const TerminalGpus* record = current_record();
  const bool failed = record && record->status && std::holds_alternative<gpu_status::Failed>(*record->status);
  const bool shows_reading = record && record->snapshot && (!record->status || failed);
  if (shows_reading) {
    render_gpu_head(column, *record->snapshot, *record, this);
    render_gpu_body(column, *record->snapshot, this);
  } else if (record && record->status) {
    auto* line = new QLabel(gpu_message_text(*record->status));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    ui::set_element_id(line, "gpu-message");
    shared::set_text_size(line, "small");
    shared::set_tone(line, failed ? "danger" : "muted");
    line->setAccessibleName(line->text());
    column->addWidget(line);
  } else {
    column->addWidget(new shared::ReadingRow("gpu-loading"));
  }
  column->addStretch(1);
  // The old content goes once the new one stands, so the focus and scroll stay put.
  // Read before the old content leaves the window, which takes the focus from it.
  QString focused;
  if (QWidget* f = QApplication::focusWidget(); f && scroll_->widget() && scroll_->widget()->isAncestorOf(f))
    focused = f->objectName();
  QWidget* old = scroll_->takeWidget();
  scroll_->setWidget(content);
  if (old) old->deleteLater();
  scroll_->verticalScrollBar()->setValue(scroll_at);
  if (!focused.isEmpty())
    if (auto* again = content->findChild<QWidget*>(focused)) again->setFocus();
}

}  // namespace korvane::gpu
