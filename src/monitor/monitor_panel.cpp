/*
 * Probes a host in a loop and draws the answers as tiles. schedule() waits, probe() sends a
 * command through the target's port, store_monitor_reading() folds the parsed reply into that
 * tab's state, and render() turns the state into keyed parts before the next wait is set. A new
 * target, a fold toggle, a language change and a new core strip width also end in render(),
 * working from the figures already stored. Figures are kept per tab, while the fold choices and
 * the strip width belong to the panel and carry over between tabs. Disk rows bypass the keys:
 * render() passes them to a model that outlives single readings.
 */
#include "monitor/monitor_panel.h"

#include <QApplication>
#include <QGridLayout>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "monitor/disk_rows.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/metrics.h"
#include "shared/plain_text.h"
#include "shared/reading_row.h"
#include "tool_panel/panel_parts.h"
#include "tool_panel/part_column.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::monitor {
namespace {

using namespace std::chrono_literals;

QString percent_text(float value) {
  return QString::number(double(value), 'f', 1) + "%";
}

QLabel* text(const QString& value, std::string_view size = "", std::string_view tone = "") {
  auto* label = new QLabel(value);
  // Values from the host pass through here, and plain text keeps QLabel from reading markup in
  // them.
  label->setTextFormat(Qt::PlainText);
  if (!size.empty()) shared::set_text_size(label, size);
  if (!tone.empty()) shared::set_tone(label, tone);
  return label;
}

QString issue_text(const MonitorIssue& issue) {
  if (std::holds_alternative<monitor_issue::NotConnected>(issue)) return i18n::localize("monitor.panel.not_connected");
  if (const auto* u = std::get_if<monitor_issue::Unsupported>(&issue))
    return u->system ? i18n::localize("monitor.panel.unsupported_system",
                                      {{"system", shared::remote_text(*u->system).toStdString()}})
                     : i18n::localize("monitor.panel.unsupported");
  // ReadFailed is the one alternative left, so std::get can't throw here. A new kind of issue
  // needs its own branch above.
  return i18n::localize("tools.read_failed", {{"error", std::get<monitor_issue::ReadFailed>(issue).error}});
}

QString core_label(std::size_t i, float load) {
  return i18n::localize("monitor.cpu.core", {{"index", std::to_string(i)}, {"load", percent_text(load).toStdString()}});
}

// One core: a faint track in the load's colour, filled from the bottom.
class CoreBar : public QWidget {
 public:
  // The load is fixed for the bar's lifetime. A new reading gets new bars, because the loads are
  // part of the CPU part's key in render().
  CoreBar(std::size_t index, float load, QWidget* parent) : QWidget(parent), load_(load) {
    ui::set_element_id(this, "monitor-core:" + std::to_string(index));
    setToolTip(core_label(index, load));
    setAccessibleName(toolTip());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& s = shared::kit_style();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor c = s.color(shared::usage_color_key(shared::usage_tone(load_)));
    const double r = s.rem * 0.25;
    QColor track = c;
    track.setAlphaF(track.alphaF() * 0.2);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(rect()), r, r);
    // The load is clamped so the fill stays inside the widget: in a bar 24 px high, 25% fills the
    // lowest 6 px and anything over 100% fills all of it.
    const double h = height() * std::clamp(double(load_), 0.0, 100.0) / 100.0;
    p.setBrush(c);
    p.drawRoundedRect(QRectF(0, height() - h, width(), h), r, r);
  }

 private:
  float load_;
};

// The per-core strip: bars 0.375 rem wide, 0.125 rem apart, wrapping onto further rows;
// it tells the panel its width, which decides how many bars a folded strip shows.
class CoreStrip : public QWidget {
 public:
  CoreStrip(const std::vector<float>& loads, std::size_t shown, bool folded, MonitorPanel* panel)
      : panel_(panel), folded_(folded) {
    ui::set_element_id(this, "monitor-cpu-cores");
    QString label;
    for (std::size_t i = 0; i < shown && i < loads.size(); ++i) {
      bars_.push_back(new CoreBar(i, loads[i], this));
      const QString one = core_label(i, loads[i]);
      // The strip's accessible name grows by one core per pass through a localized pattern, so the
      // separator between cores is up to the language.
      label = i == 0 ? one
                     : i18n::localize("monitor.cpu.core_list",
                                      {{"list", label.toStdString()}, {"core", one.toStdString()}});
    }
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {0, height_for(width())}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return height_for(w); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    place();
    QPointer<MonitorPanel> panel(panel_);
    const double w = width();
    // The width is reported from the event loop, not from inside the resize, because it leads to
    // render(), which may replace the very tile this strip sits in. The panel as context and the
    // QPointer cover a panel that is gone by then.
    QTimer::singleShot(0, panel_, [panel, w] {
      if (panel) panel->set_core_strip_width(w);
    });
  }

 private:
  int height_for(int w) const {
    const auto& s = shared::kit_style();
    const int bar_h = s.px(1.5);
    // A folded strip is one row high whatever its width. Should it shrink, bars that wrap to a
    // second row are clipped until the panel has heard the new width and made a shorter strip.
    if (folded_) return bar_h;
    const std::size_t per_row = cores_per_row(w, s.rem);
    // Rounds up: 20 bars at 8 per row give (20 + 7) / 8 = 3 rows. At 16 px per rem that is 3 * (24
    // + 2) - 2 = 76 px, since the last row has no gap below it.
    const std::size_t rows = (bars_.size() + per_row - 1) / std::max<std::size_t>(per_row, 1);
    return int(std::max<std::size_t>(rows, 1)) * (bar_h + s.px(0.125)) - s.px(0.125);
  }
  void place() {
    const auto& s = shared::kit_style();
    const double b = s.rem * 0.375, g = s.rem * 0.125;
    const int bar_h = s.px(1.5);
    // The same function decides the height and how many bars a folded strip gets, so the three
    // agree on where a row ends. It returns at least 1, which the division below needs.
    const std::size_t per_row = cores_per_row(width(), s.rem);
    for (std::size_t i = 0; i < bars_.size(); ++i) {
      const std::size_t row = i / per_row, col = i % per_row;
      // Each position is rounded from the exact column offset, so that fractional bar widths don't
      // add up to a drift along the row.
      bars_[i]->setGeometry(int(std::round(col * (b + g))), int(row * (bar_h + g)), int(std::round(b)), bar_h);
    }
  }

  MonitorPanel* panel_;
  bool folded_;
  std::vector<CoreBar*> bars_;
};

shared::Button* detail_toggle(QWidget* panel, std::string_view id, std::uint8_t part, bool unfolded,
                              const QString& label, const QString& tooltip) {
  auto* button = new shared::Button(id, label, shared::ButtonVariant::Ghost);
  button->set_size(shared::ButtonSize::Small);
  button->set_icon(unfolded ? "icons/chevron-up.svg" : "icons/chevron-down.svg");
  button->setLayoutDirection(Qt::RightToLeft);  // the chevron after the label
  button->setToolTip(tooltip);
  button->setAccessibleDescription(tooltip);
  QPointer<QWidget> from(panel);
  // The click changes nothing here: it sends an action carrying the part number, in the numbering
  // toggle_monitor_detail() takes. The QPointer makes a click after the panel is gone do nothing.
  button->on_click([from, part] {
    if (from)
      ui::dispatch_action(from, app::action_value(app::ActionId::ToggleMonitorDetail, app::MonitorPartChoice{part}));
  });
  return button;
}

QWidget* system_field(std::string_view label_key, const QString& value, std::string_view id) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.125));
  column->addWidget(text(i18n::localize(label_key), "xsmall", "muted"));
  auto* shown = text(value);
  ui::set_element_id(shown, id);
  shown->setAccessibleName(value);
  // The label's text no longer sets its width, so a long host or system name can't widen the tile.
  // The tooltip holds the whole value.
  shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  shown->setToolTip(value);
  column->addWidget(shown);
  return box;
}

QWidget* rate_chip(std::string_view icon, const std::string& value) {
  auto* chip = new QWidget;
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(shared::kit_style().px(0.125));
  auto* i = new shared::IconView(icon, "muted.foreground");
  i->set_size_rem(0.75);
  row->addWidget(i);
  auto* v = shared::render_metric_value(QString::fromUtf8(value));
  shared::set_text_size(v, "xsmall");
  row->addWidget(v);
  return chip;
}

QWidget* interface_row(const InterfaceRate& i) {
  const std::string up = format_rate(i.tx_rate), down = format_rate(i.rx_rate);
  auto* box = new QWidget;
  ui::set_element_id(box, "monitor-interface:" + i.name);
  box->setAccessibleName(i18n::localize("monitor.network.label", {{"up", up}, {"down", down}}));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(shared::kit_style().px(0.75));
  auto* name = shared::render_metric_value(shared::remote_text(i.name));
  // The name yields its width to the two rates, and the tooltip shows what gets cut off.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  name->setToolTip(name->text());
  row->addWidget(name, 1);
  row->addWidget(rate_chip("icons/arrow-up.svg", up));
  row->addWidget(rate_chip("icons/arrow-down.svg", down));
  return box;
}

}  // namespace

ProbeParts probe_parts(const MonitorState* state, std::uint64_t generation, Instant now) {
  ProbeParts parts;
  // A missing state, a card not yet read or another session number calls for the system card. This
  // comes first because it also forces the disks below, and a null state then never reaches
  // state->disks.
  parts.system = !state || !state->system || state->system_generation != generation;
  // Disks read at 100 s are left out at 129 s and asked for again at 130 s. If `now` isn't later
  // than the last read, they count as fresh.
  parts.disks = parts.system || !state->disks || (now > state->disks_read_at && now - state->disks_read_at >= 30s);
  return parts;
}

void store_monitor_reading(MonitorState& state, ParsedMonitor reply, std::uint64_t generation, Instant now) {
  // The three failure branches set just the issue and return. The last reading, sample, card and
  // disks stay, so the next good probe can still be compared with the old sample.
  if (std::holds_alternative<terminal::exec_outcome::NoAnswer>(reply)) {
    state.issue = monitor_issue::NotConnected{};
    return;
  }
  if (auto* error = std::get_if<terminal::exec_outcome::Error>(&reply)) {
    state.issue = monitor_issue::ReadFailed{std::move(error->text)};
    return;
  }
  auto& parsed = std::get<MonitorProbeResult>(reply);
  if (auto* u = std::get_if<MonitorUnsupported>(&parsed)) {
    state.issue = monitor_issue::Unsupported{std::move(u->system)};
    return;
  }
  auto& sample = std::get<MonitorSample>(parsed);
  // The card and the disks come with some probes only, so a sample without them must leave the
  // stored ones alone. The generation is the one the probe was sent under, which is what
  // probe_parts() compares next time.
  if (sample.system) {
    state.system = std::move(sample.system);
    state.system_generation = generation;
  }
  if (sample.disks) {
    state.disks = std::move(sample.disks);
    state.disks_read_at = now;
  }
  // Moving from an optional leaves it engaged with a moved-from value, so both are reset before
  // the sample is stored.
  sample.system.reset();
  sample.disks.reset();
  // Must run before last_sample is replaced, or the sample would be compared with itself. The
  // first sample has no predecessor and passes null.
  state.reading = derive_monitor_reading(sample, state.last_sample ? &*state.last_sample : nullptr, now);
  state.last_sample = StoredSample{std::move(sample), now};
  // A good sample clears an earlier failure, and its message goes with the next render().
  state.issue.reset();
}

std::size_t cores_per_row(double width, double rem) {
  const double b = 0.375 * rem, g = 0.125 * rem;
  // n bars need n * b + (n - 1) * g pixels, which solved for n gives this quotient, with half a
  // pixel of tolerance. At 16 px per rem, b is 6 and g is 2: a width of 62 gives 64.5 / 8 and so 8
  // bars, a width of 61 gives 63.5 / 8 and so 7.
  const double fit = std::floor((width + g + 0.5) / (b + g));
  const std::size_t n = std::isnan(fit) || fit < 0 ? 0 : static_cast<std::size_t>(fit);
  // At least one bar per row, however narrow the strip, so callers can divide by the result.
  return std::max<std::size_t>(1, n);
}

MonitorPanel::MonitorPanel(QWidget* parent) : QWidget(parent) {
  shared::install_kit();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = tool_panel::body_scroll("monitor", this);
  const auto& s = shared::kit_style();
  body_ = new tool_panel::PartColumn;
  body_->column()->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  body_->column()->setSpacing(s.px(0.75));
  scroll_->setWidget(body_);
  layout->addWidget(scroll_);
  setFocusProxy(scroll_);
  render();
}

void MonitorPanel::set_monitor_target(std::optional<tool_panel::PanelTarget> target, bool active) {
  // Being told the same target again must not restart the loop, or frequent calls would keep
  // putting off the next probe.
  if (active == active_ && target == target_) return;
  target_ = std::move(target);
  active_ = active;
  reads_.restart();
  // The quick second probe applies anew to each target. The stored states are left alone, so a tab
  // seen before shows its last figures until the new answer comes.
  first_probe_ = true;
  if (target_ && active_) schedule(0ms);
  render();
}

void MonitorPanel::schedule(std::chrono::milliseconds delay) {
  reads_.after(delay, [this] { probe(); });
}

void MonitorPanel::probe() {
  if (!target_) return;
  // The tab key and the session number are taken when the probe is sent and captured by value, so
  // the reply is filed under the tab and connection it was asked for, whatever target_ holds by
  // then.
  const auto key = tool_panel::tab_key(target_->tab);
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t generation = target_->port->session();
  auto reply = target_->port->run(monitor_probe(probe_parts(states_.find(key), generation, now)));
  auto parse = [](std::string text) { return parse_monitor_probe(text); };
  reads_.read_parsed_text(std::move(reply), parse, [this, key, generation](ParsedMonitor parsed) {
    // The clock is read again because the sample dates from the reply, not from the request, and
    // rates are worked out over the time between samples.
    store_monitor_reading(states_.at(key), std::move(parsed), generation, std::chrono::steady_clock::now());
    render();
    // The next probe is set up only once this one has been answered, so a slow host is never asked
    // twice at a time. The first wait is shorter, which completes the pair of samples that loads
    // and rates need after about a second.
    schedule(first_probe_ ? 1000ms : 2000ms);
    first_probe_ = false;
  });
}

void MonitorPanel::toggle_monitor_detail(std::uint8_t part) {
  // A part other than 0 or 1 flips nothing and just draws again.
  if (part == 0) show_all_cores_ = !show_all_cores_;
  if (part == 1) show_all_interfaces_ = !show_all_interfaces_;
  render();
}

void MonitorPanel::forget_terminal(const app::TabRef& tab) {
  states_.forget(tab);
}

const MonitorState* MonitorPanel::current_state() const {
  return states_.current(target_);
}

void MonitorPanel::set_core_strip_width(double width) {
  // This ends the cycle of render(), new strip, resize and report: a strip made again at the same
  // width stops here.
  if (core_strip_width_ == width) return;
  core_strip_width_ = width;
  render();
}

// A new language makes every part anew.
void MonitorPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    // The keys of most parts hold figures, not labels, so without this they would look unchanged
    // and keep the old language.
    body_->forget_parts();
    render();
  }
  QWidget::changeEvent(event);
}

QWidget* MonitorPanel::system_tile(const SystemInfo& system, std::optional<std::chrono::nanoseconds> up) const {
  const auto& s = shared::kit_style();
  auto* tile =
      shared::render_metric_tile("monitor-system", "icons/monitor.svg", i18n::localize("monitor.system.title"));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(s.px(1));
  grid->setVerticalSpacing(s.px(0.75));
  // Cut to whole seconds, the same precision as the part's key in render(). An unknown uptime
  // leaves the field empty.
  const QString uptime =
      up ? shared::format_duration(std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(*up).count()))
         : QString();
  grid->addWidget(system_field("monitor.system.host", shared::remote_text(system.host), "monitor-host"), 0, 0);
  grid->addWidget(system_field("monitor.system.arch", shared::remote_text(system.arch), "monitor-arch"), 0, 1);
  grid->addWidget(system_field("monitor.system.os", shared::remote_text(system.os), "monitor-os"), 1, 0);
  grid->addWidget(system_field("monitor.system.uptime", uptime, "monitor-uptime"), 1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  tile->body()->addLayout(grid);
  return tile;
}

QWidget* MonitorPanel::cpu_tile(const MonitorReading& r, const std::string& cpu_model) {
  const auto& s = shared::kit_style();
  // Without CPU loads k is 0, so the tile shows the core count and empty gauges but no strip and
  // no toggle.
  const std::size_t k = r.cpu ? r.cpu->per_core.size() : 0;
  const QString count =
      i18n::localize(i18n::plural_key("monitor.cpu.cores", r.core_count), {{"count", std::to_string(r.core_count)}});
  // Until a strip has been laid out its width is unknown, and all cores count as fitting. That
  // first strip reports its width, and the tile is then made again with the right number of bars.
  const std::size_t per_row = core_strip_width_ ? cores_per_row(*core_strip_width_, s.rem) : k;
  // A toggle makes sense only if some cores don't fit: with 16 cores and room for 8 it appears and
  // the folded strip gets 8 bars, while with room for 16 the count is plain text.
  const bool toggle = r.cpu && k >= 2 && core_strip_width_ && per_row < k;
  QWidget* extra = toggle
                       ? static_cast<QWidget*>(detail_toggle(
                             this, "monitor-cores-toggle", 0, show_all_cores_, count,
                             i18n::localize(show_all_cores_ ? "monitor.cpu.fold_cores" : "monitor.cpu.unfold_cores")))
                       : text(count, "xsmall", "muted");
  auto* cpu = shared::render_metric_tile("monitor-cpu", "icons/cpu.svg", QStringLiteral("CPU"), {extra});
  if (!cpu_model.empty()) cpu->body()->addWidget(text(shared::remote_text(cpu_model), "", "muted"));
  auto* cpu_row = new QHBoxLayout;
  cpu_row->setSpacing(s.px(1));
  const std::optional<float> average = r.cpu ? std::optional(r.cpu->average) : std::nullopt;
  cpu_row->addWidget(shared::render_metric_ring("monitor-cpu-gauge", average));
  auto* cpu_column = new QVBoxLayout;
  cpu_column->setSpacing(s.px(0.75));
  cpu_column->addWidget(
      shared::render_usage_gauge("monitor-cpu-usage", i18n::localize("monitor.cpu.average"), average));
  if (k >= 2) {
    const bool folded = toggle && !show_all_cores_;
    // k >= 2 implies that r.cpu is set. The strip is told it is folded even without a toggle,
    // which holds because all its bars then fit in one row or its width isn't known yet.
    cpu_column->addWidget(new CoreStrip(r.cpu->per_core, folded ? per_row : k, !show_all_cores_, this));
  }
  cpu_row->addLayout(cpu_column, 1);
  cpu->body()->addLayout(cpu_row);
  return cpu;
}

QWidget* MonitorPanel::memory_tile(const MonitorReading& r) const {
  const auto& s = shared::kit_style();
  // A total of 0 reads as 0%, not a division by zero.
  const float memory = r.memory_total ? float(double(r.memory_used) * 100.0 / double(r.memory_total)) : 0.0f;
  auto* mem =
      shared::render_metric_tile("monitor-memory", "icons/memory-stick.svg", i18n::localize("monitor.memory.title"));
  auto* mem_row = new QHBoxLayout;
  mem_row->setSpacing(s.px(1));
  mem_row->addWidget(shared::render_metric_ring("monitor-memory-gauge", memory));
  auto* mem_column = new QVBoxLayout;
  mem_column->setSpacing(s.px(0.75));
  mem_column->addWidget(
      shared::render_usage_gauge("monitor-memory-usage", i18n::localize("monitor.memory.physical"), memory));
  mem_column->addWidget(shared::render_byte_size("monitor-memory-amount", r.memory_used, r.memory_total));
  // A host without swap gets no swap rows, and the check also keeps the division below off zero.
  if (r.swap_total > 0) {
    const float swap = float(double(r.swap_used) * 100.0 / double(r.swap_total));
    mem_column->addWidget(
        shared::render_usage_gauge("monitor-swap-usage", i18n::localize("monitor.memory.swap"), swap));
    mem_column->addWidget(shared::render_byte_size("monitor-swap-amount", r.swap_used, r.swap_total));
  }
  mem_row->addLayout(mem_column, 1);
  mem->body()->addLayout(mem_row);
  return mem;
}

// The interfaces the network tile lists: all in use when unfolded, else the main one (or
// the busiest).
std::vector<InterfaceRate> MonitorPanel::shown_interfaces(const MonitorReading& r) const {
  // The result holds pointers, so the interfaces are copied into `shown`, which goes into a part's
  // key and can outlast this reading.
  const auto in_use = interfaces_in_use(r.interfaces);
  std::vector<InterfaceRate> shown;
  if (show_all_interfaces_) {
    for (const auto* i : in_use) shown.push_back(*i);
    return shown;
  }
  // The main interface wins if it is in use. Otherwise the one with the most bytes is taken, the
  // later one on a tie: totals of 500, 900 and 900 pick the third.
  const InterfaceRate* pick = nullptr;
  if (r.main_interface)
    for (const auto* i : in_use)
      if (i->name == *r.main_interface) {
        pick = i;
        break;
      }
  if (!pick)
    for (const auto* i : in_use)
      if (!pick || i->total_bytes >= pick->total_bytes) pick = i;
  if (pick) shown.push_back(*pick);
  return shown;
}

QWidget* MonitorPanel::network_tile(std::size_t in_use, const std::vector<InterfaceRate>& shown) {
  std::vector<QWidget*> net_extra;
  // With fewer than two interfaces in use there is nothing to unfold.
  if (in_use >= 2)
    net_extra.push_back(
        detail_toggle(this, "monitor-interfaces-toggle", 1, show_all_interfaces_,
                      i18n::localize("monitor.network.interfaces.other", {{"count", std::to_string(in_use)}}),
                      i18n::localize(show_all_interfaces_ ? "monitor.network.fold" : "monitor.network.unfold")));
  auto* net = shared::render_metric_tile("monitor-network", "icons/network.svg",
                                         i18n::localize("monitor.network.title"), net_extra);
  if (shown.empty()) net->body()->addWidget(text(i18n::localize("monitor.network.none"), "", "muted"));
  for (const auto& i : shown) net->body()->addWidget(interface_row(i));
  return net;
}

// Made once while the list stays empty or not; its rows follow each reading (render).
QWidget* MonitorPanel::disks_tile(bool empty) {
  auto* tile =
      shared::render_metric_tile("monitor-disks", "icons/hard-drive.svg", i18n::localize("monitor.disks.title"));
  if (empty) {
    tile->body()->addWidget(text(i18n::localize("monitor.disks.none"), "", "muted"));
    return tile;
  }
  auto* rows = new shared::ListView("monitor-disk-rows");
  rows->set_bare(true);
  // Lets the view measure one row for all, which is right because sizeHint() gives each row the
  // same height.
  rows->setUniformItemSizes(true);
  rows->setSelectionMode(QAbstractItemView::NoSelection);
  rows->setFocusPolicy(Qt::NoFocus);
  rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows->setItemDelegate(new DiskRowDelegate(rows));
  // On the section's own ground, as the rows were before they were a list.
  rows->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  rows->viewport()->setAutoFillBackground(false);
  // The model is a child of the list and is deleted with it, upon which the QPointer becomes null.
  // It starts empty, and render() fills it.
  disk_model_ = new DiskListModel(rows);
  rows->setModel(disk_model_);
  // The section grows with its rows: the panel's column scrolls, not the list.
  auto fit = [rows, model = disk_model_.data()] {
    // The last row's gap is taken off. At 16 px per rem a row is 66 px, so three rows give 3 * 66
    // - 12 = 186. An empty model would give -12, hence the minimum of 1.
    rows->setFixedHeight(std::max(1, model->rowCount() * DiskRowDelegate::row_height() - shared::kit_style().px(0.75)));
  };
  // Only inserted and removed rows change the height. Both signals come after the model has
  // updated its rows, so rowCount() is already right in `fit`.
  connect(disk_model_, &QAbstractItemModel::rowsInserted, rows, fit);
  connect(disk_model_, &QAbstractItemModel::rowsRemoved, rows, fit);
  fit();
  tile->body()->addWidget(rows);
  return tile;
}

// Each part is made again only when what it shows changed.
void MonitorPanel::render() {
  using tool_panel::part;
  const MonitorState* state = current_state();
  // These pointers lead into the stored state and are captured by the makers below, so a maker
  // must not run after that state has changed. The keys hold values, which can be compared with a
  // later reading.
  const MonitorIssue* issue = state && state->issue ? &*state->issue : nullptr;
  const MonitorReading* reading = state && state->reading ? &*state->reading : nullptr;
  std::vector<tool_panel::Part> parts;
  if (!issue && !reading)
    parts.push_back(
        part("loading", 0, [] { return static_cast<QWidget*>(new shared::ReadingRow("monitor-loading")); }));
  if (issue) {
    const bool failed = std::holds_alternative<monitor_issue::ReadFailed>(*issue);
    parts.push_back(part("message", std::pair{issue_text(*issue), failed}, [issue, failed] {
      auto* line = text(issue_text(*issue), "small", failed ? "danger" : "muted");
      ui::set_element_id(line, "monitor-message");
      line->setWordWrap(true);
      return static_cast<QWidget*>(line);
    }));
  }
  // After a failed read the last figures stay on show beneath the message. Not connected and
  // unsupported hide them.
  const bool sections = reading && (!issue || std::holds_alternative<monitor_issue::ReadFailed>(*issue));
  // A part's key must name everything its tile shows, or a change would go undrawn. Uptime enters
  // in whole seconds, with -1 for none so that it differs from an uptime of 0.
  if (sections) {
    const MonitorReading& r = *reading;
    if (state->system)
      parts.push_back(
          part("system",
               std::tuple{*state->system,
                          r.uptime ? std::chrono::duration_cast<std::chrono::seconds>(*r.uptime).count() : -1},
               [this, state, reading] { return system_tile(*state->system, reading->uptime); }));
    const std::string cpu_model = state->system ? state->system->cpu_model : std::string();
    // The strip width and the fold choice are in the key because they decide the number of bars
    // and whether there is a toggle, even when the loads stay the same.
    parts.push_back(part("cpu", std::tuple{r.cpu, r.core_count, cpu_model, core_strip_width_, show_all_cores_},
                         [this, reading, cpu_model] { return cpu_tile(*reading, cpu_model); }));
    parts.push_back(part("memory", std::tuple{r.memory_used, r.memory_total, r.swap_used, r.swap_total},
                         [this, reading] { return memory_tile(*reading); }));
    // The count has its own place in the key, since the toggle's label shows it and it can change
    // while the one listed interface doesn't.
    const std::size_t in_use = interfaces_in_use(r.interfaces).size();
    auto shown = shown_interfaces(r);
    parts.push_back(part("network", std::tuple{in_use, shown, show_all_interfaces_},
                         [this, in_use, shown] { return network_tile(in_use, shown); }));
    // Only whether the list is empty is the key, so the list widget and its model live on while
    // the figures change.
    if (state->disks)
      parts.push_back(
          part("disks", state->disks->empty(), [this, state] { return disks_tile(state->disks->empty()); }));
  }
  body_->show_parts(std::move(parts));
  // Must follow show_parts(), which is where disks_tile() may have just made the model. A new
  // model gets its first rows here, an existing one its changes.
  if (disk_model_ && sections && state->disks) disk_model_->set_disks(*state->disks);
}

}  // namespace korvane::monitor
