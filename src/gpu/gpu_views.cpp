/*
 * Builds the panel's widgets from a snapshot and chooses the wording and tone of its figures.
 * gpu_head_parts and gpu_body_parts return parts, each with a name, a key standing for what it
 * shows and a builder; the sections, cards and rows are made inside those builders. Widgets copy
 * their texts when built, so a new reading shows only where a changed key makes the part anew.
 * Buttons and cards dispatch actions from the panel instead of changing it, while process rows and
 * their section call it directly to mark a pid and open the menu.
 */
#include "gpu/gpu_views.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "gpu/gpu_panel.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/metrics.h"
#include "shared/plain_text.h"
#include "shared/progress.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::gpu {
namespace {

using app::ActionId;

// Plain text keeps Qt from reading markup in a name or command that came from the host. An empty
// size or tone leaves the label's default.
QLabel* text(const QString& value, std::string_view size = "", std::string_view tone = "") {
  auto* label = new QLabel(value);
  label->setTextFormat(Qt::PlainText);
  if (!size.empty()) shared::set_text_size(label, size);
  if (!tone.empty()) shared::set_tone(label, tone);
  return label;
}

// A figure in the monospace font, read out as its text.
QLabel* value_text(std::string_view id, const QString& value, std::string_view size = "", std::string_view tone = "") {
  auto* label = text(value, size, tone);
  shared::set_mono(label);
  // An empty id leaves the figure without an element id, as with a card's power and a process's
  // memory.
  if (!id.empty()) ui::set_element_id(label, id);
  label->setAccessibleName(value);
  return label;
}

// Replaces any style sheet set on the label itself, and returns the same label so the call can be
// nested in addWidget.
QLabel* weighted(QLabel* label, int weight) {
  label->setStyleSheet(QString("font-weight: %1").arg(weight));
  return label;
}

// The layout has no parent yet; the caller must hand it on with addLayout, which takes ownership.
QHBoxLayout* row_layout(double gap_rem) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(shared::kit_style().px(gap_rem));
  return row;
}

// Installs the layout on `box`, which must not have one already. The widgets added later become
// children of `box`.
QVBoxLayout* stack_of(QWidget* box, double gap_rem) {
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(gap_rem));
  return column;
}

// Callers pass a QPointer's content, which is null once the panel is gone; a click then does
// nothing.
void dispatch(QWidget* from, const ui::ActionValue& action) {
  if (from) ui::dispatch_action(from, action);
}

// A framed, focusable block that Space, Enter or a left click activates.
class ClickCard : public QFrame {
 public:
  ClickCard(std::string_view id, std::function<void()> activate) : activate_(std::move(activate)) {
    ui::set_element_id(this, id);
    shared::set_block(this, "box");
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Activation waits for the release and needs it inside the card, so dragging off before
    // letting go cancels the click. Nothing touches the card after activate_, whose action may
    // lead to the card being replaced.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) activate_();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
      activate_();
    else
      QFrame::keyPressEvent(e);
  }

 private:
  std::function<void()> activate_;
};

// Keeps the colour's key and looks the colour up at each paint, so a repaint follows a changed kit
// style. The tone must not be empty: "danger" becomes "danger.background".
class HealthDot : public QWidget {
 public:
  HealthDot(std::string_view id, std::string_view tone) : color_(std::string(tone) + ".background") {
    ui::set_element_id(this, id);
    const int d = shared::kit_style().px(0.5);
    setFixedSize(d, d);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shared::kit_style().color(color_));
    p.drawEllipse(QRectF(rect()));
  }

 private:
  std::string color_;
};

// One labelled bar with its figure at the right. `id` names the figure and `id` plus "-bar" the
// bar, so both can be found separately. The minimum widths of label and figure keep the bars of a
// card lined up.
QWidget* bar_row(const std::string& id, const QString& label, std::optional<float> percent, const QString& value,
                 std::string_view color) {
  const auto& s = shared::kit_style();
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(s.px(1), 0, 0, 0);
  row->setSpacing(s.px(0.5));
  auto* name = text(label, "xsmall", "muted");
  name->setMinimumWidth(s.px(3));
  row->addWidget(name);
  auto* bar = new shared::ProgressBar(id + "-bar");
  // A missing figure gives an empty bar, and one outside the range is held at its end: 130 fills
  // the bar just as 100 does, while the text beside it stays as the caller gave it.
  bar->set_value(std::clamp(double(percent.value_or(0)), 0.0, 100.0));
  bar->set_color_key(color);
  row->addWidget(bar, 1);
  auto* shown = value_text(id, value, "xsmall");
  shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  shown->setMinimumWidth(s.px(6));
  row->addWidget(shown);
  return box;
}

std::string power_detail(const GpuDevice& d) {
  if (d.power_draw && d.power_limit) {
    auto draw = format_gpu_power(d.power_draw), limit = format_gpu_power(d.power_limit);
    // Cuts the last two characters, the " W" of the draw, so the unit stands once: "120 W" and "72
    // W" become "120 / 72 W". A change to the ending format_gpu_power writes must be followed
    // here.
    return draw.substr(0, draw.size() - 2) + " / " + limit;
  }
  return format_gpu_power(d.power_draw);
}

// Lists a device's fields in two columns. Model, power and health have a row in every case; the
// others are left out when the host gave no value. Ids are built from the position and a key, such
// as "gpu-detail:1:health", so the keys must differ within a block.
QWidget* details_block(std::size_t position, const GpuDevice& d) {
  const auto& s = shared::kit_style();
  auto* box = new QWidget;
  ui::set_element_id(box, "gpu-device-details:" + std::to_string(position));
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(s.px(1), 0, 0, 0);
  grid->setHorizontalSpacing(s.px(0.5));
  grid->setVerticalSpacing(s.px(0.125));
  int row = 0;
  auto add = [&](std::string_view key, const QString& label, const QString& value) {
    auto* name = text(label, "xsmall", "muted");
    name->setMinimumWidth(s.px(5));
    grid->addWidget(name, row, 0, Qt::AlignTop);
    auto* shown = value_text("gpu-detail:" + std::to_string(position) + ":" + std::string(key), value, "xsmall");
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The row number moves on only when a field is added, so skipped fields leave no gap in the
    // grid.
    grid->addWidget(shown, row++, 1);
  };
  add("model", i18n::localize("gpu.detail.model"), shared::remote_text(d.name));
  if (d.uuid) add("uuid", QStringLiteral("UUID"), shared::remote_text(*d.uuid));
  if (d.bus_id) add("bus", i18n::localize("gpu.detail.bus"), shared::remote_text(*d.bus_id));
  if (d.pstate) add("pstate", i18n::localize("gpu.detail.pstate"), shared::remote_text(*d.pstate));
  add("power", i18n::localize("gpu.detail.power"), QString::fromUtf8(power_detail(d)));
  if (d.fan_speed) add("fan", i18n::localize("gpu.detail.fan"), QString::fromUtf8(format_gpu_percent(d.fan_speed)));
  add("health", i18n::localize("gpu.detail.health"), gpu_health_text(d.health));
  grid->setColumnStretch(1, 1);
  return box;
}

// `position` only numbers the element ids. The toggle action carries the device's own id, so the
// fold stays with the device even if a later reading lists it at another place.
QWidget* device_card(std::size_t position, const GpuDevice& d, bool show_name, bool unfolded, GpuPanel* panel) {
  const auto& s = shared::kit_style();
  const std::string at = std::to_string(position);
  QPointer<GpuPanel> from(panel);
  // The id is copied into the callback: `d` refers into the snapshot, which a newer reading can
  // replace while the card still stands.
  auto* card = new ClickCard("gpu-device:" + at, [from, id = d.id] {
    dispatch(from, app::action_value(ActionId::ToggleGpuDevice, app::Text{id}));
  });
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(s.px(0.5), s.px(0.5), s.px(0.5), s.px(0.5));
  column->setSpacing(s.px(0.375));
  const auto usage = format_gpu_percent(d.utilization);
  const auto memory = format_gpu_memory(d.memory_used, d.memory_total);
  const auto temperature = format_gpu_temperature(d.temperature);
  const auto power = format_gpu_power(d.power_draw);
  // The card takes the focus as one control, so its accessible name gathers the figures that are
  // otherwise spread over several labels.
  card->setAccessibleName(i18n::localize("gpu.device.label", {{"device", shared::remote_text(d.label).toStdString()},
                                                              {"name", shared::remote_text(d.name).toStdString()},
                                                              {"utilization", usage},
                                                              {"memory", memory},
                                                              {"temperature", temperature},
                                                              {"power", power}}));

  auto* head = row_layout(0.5);
  auto* chevron =
      new shared::IconView(unfolded ? "icons/chevron-down.svg" : "icons/chevron-right.svg", "muted.foreground");
  chevron->set_size_rem(0.875);
  head->addWidget(chevron);
  head->addWidget(weighted(text(shared::remote_text(d.label), "small"), 500));
  // An empty tone means nothing to warn about, or no known health, and then the card gets no dot
  // at all.
  if (const auto tone = gpu_health_tone(d.health); !tone.empty()) {
    auto* dot = new HealthDot("gpu-device-health:" + at, tone);
    dot->setToolTip(gpu_health_text(d.health));
    head->addWidget(dot);
  }
  // The label is added even when it is empty, because its stretch is what pushes temperature and
  // power to the right edge.
  auto* name = text(show_name ? shared::remote_text(d.name) : QString(), "xsmall", "muted");
  if (show_name) {
    ui::set_element_id(name, "gpu-device-name:" + at);
    name->setToolTip(shared::remote_text(d.name));
  }
  // With the width hint ignored, a long name is cut off instead of forcing the card wider than the
  // panel. The tooltip holds the full name.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  head->addWidget(name, 1);
  head->addWidget(value_text("gpu-device-temperature:" + at, QString::fromUtf8(temperature), "xsmall",
                             gpu_temperature_tone(d.temperature)));
  head->addWidget(value_text("", QString::fromUtf8(power), "xsmall", "muted"));
  column->addLayout(head);

  // Stays empty when a figure is missing or the total is zero, which would otherwise be a division
  // by zero. 4096 used of 16384 gives 25.
  std::optional<float> memory_percent;
  if (d.memory_used && d.memory_total && *d.memory_total != 0)
    memory_percent = float(*d.memory_used) / float(*d.memory_total) * 100.0F;
  column->addWidget(bar_row("gpu-device-utilization-" + at, i18n::localize("gpu.devices.utilization"), d.utilization,
                            QString::fromUtf8(usage), "success.background"));
  column->addWidget(bar_row("gpu-device-memory-" + at, i18n::localize("gpu.devices.memory"), memory_percent,
                            QString::fromUtf8(memory), "info.background"));
  if (unfolded) column->addWidget(details_block(position, d));
  return card;
}

// `second` is an optional smaller figure under the main one, given as its element id and its text;
// only the memory tile uses it.
QWidget* overview_tile(std::string_view id, const QString& label, const std::string& value, std::string_view tone,
                       std::optional<std::pair<std::string_view, std::string>> second = std::nullopt) {
  auto* box = new QWidget;
  auto* column = stack_of(box, 0.125);
  column->addWidget(text(label, "xsmall", "muted"));
  column->addWidget(weighted(value_text(id, QString::fromUtf8(value), "", tone), 600));
  if (second) column->addWidget(value_text(second->first, QString::fromUtf8(second->second), "xsmall", "muted"));
  return box;
}

QWidget* overview(const GpuSnapshot& snapshot) {
  const auto& s = shared::kit_style();
  const auto figures = gpu_overview(snapshot.devices);
  auto* box = new QFrame;
  ui::set_element_id(box, "gpu-overview");
  shared::set_block(box, "box");
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  grid->setHorizontalSpacing(s.px(1));
  grid->setVerticalSpacing(s.px(0.75));
  grid->addWidget(overview_tile("gpu-utilization", i18n::localize("gpu.overview.utilization"),
                                format_gpu_percent(figures.utilization), ""),
                  0, 0);
  // The percentage stands over the amounts it comes from: two devices holding 4096 of 16384 and
  // 2048 of 8192 MB show 25% over "6.0 / 24 GB".
  grid->addWidget(
      overview_tile("gpu-memory", i18n::localize("gpu.overview.memory"), format_gpu_percent(figures.memory_percent), "",
                    std::pair{std::string_view("gpu-memory-amount"),
                              format_gpu_memory(figures.memory_used, figures.memory_total)}),
      0, 1);
  grid->addWidget(overview_tile("gpu-temperature", i18n::localize("gpu.overview.temperature"),
                                format_gpu_temperature(figures.temperature), gpu_temperature_tone(figures.temperature)),
                  1, 0);
  grid->addWidget(overview_tile("gpu-power", i18n::localize("gpu.overview.power"), format_gpu_power(figures.power), ""),
                  1, 1);
  // Equal stretch keeps both columns the same width, so the tiles don't shift when a figure grows
  // longer.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  return box;
}

QWidget* devices_section(const GpuSnapshot& snapshot, GpuPanel* panel) {
  auto* box = new QWidget;
  ui::set_element_id(box, "gpu-devices");
  auto* column = stack_of(box, 0.25);
  auto* head = row_layout(0.5);
  head->addWidget(weighted(text(i18n::localize("gpu.devices.title"), "small"), 500));
  head->addWidget(text(QString::number(snapshot.devices.size()), "xsmall", "muted"), 1);
  const auto count = snapshot.devices.size();
  if (count >= 2) {
    // One folded device is enough for the button to offer unfolding. This has to agree with
    // toggle_all_devices, which unfolds every device while any is folded; otherwise the label
    // would promise the opposite of what the click does.
    bool any_folded = false;
    for (const auto& d : snapshot.devices) any_folded = any_folded || !is_device_expanded(panel->fold(), count, d.id);
    auto* fold = new shared::Button("gpu-devices-fold",
                                    i18n::localize(any_folded ? "gpu.devices.unfold_all" : "gpu.devices.fold_all"),
                                    shared::ButtonVariant::Ghost);
    fold->set_size(shared::ButtonSize::Small);
    fold->set_icon(any_folded ? "icons/chevrons-up-down.svg" : "icons/chevrons-down-up.svg");
    QPointer<GpuPanel> from(panel);
    fold->on_click([from] { dispatch(from, app::action_value(ActionId::ToggleAllGpuDevices)); });
    head->addWidget(fold);
  }
  column->addLayout(head);
  // If all names equal the first one, the cards leave the name out, since the head line already
  // gives it. A single device therefore never repeats its name.
  bool names_differ = false;
  for (const auto& d : snapshot.devices) names_differ = names_differ || d.name != snapshot.devices.front().name;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& d = snapshot.devices[i];
    column->addWidget(device_card(i, d, names_differ, is_device_expanded(panel->fold(), count, d.id), panel));
  }
  return box;
}

// A compute process; a right click (or the menu key) marks it for the section's menu.
class ProcessRow : public QFrame {
 public:
  ProcessRow(std::uint32_t pid, GpuPanel* panel) : pid_(pid), panel_(panel) {
    ui::set_element_id(this, "gpu-process:" + std::to_string(pid));
    shared::set_block(this, "box");
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // A handled right press stays accepted and stops here. Passed on, it would reach the section,
  // which clears the mark just set. Other buttons are ignored on purpose, so that the section does
  // clear it.
  void mousePressEvent(QMouseEvent* e) override {
    if (GpuPanel* const panel = panel_.data(); panel && e->button() == Qt::RightButton) {
      panel->set_process_menu_target(pid_);
      return;
    }
    e->ignore();
  }
  // A mouse's menu event is passed up to the section, which opens the menu for the pid the press
  // has marked. The menu key comes without a press, so here the row marks itself first and opens
  // the menu at its own centre.
  void contextMenuEvent(QContextMenuEvent* e) override {
    GpuPanel* const panel = panel_.data();
    if (e->reason() != QContextMenuEvent::Keyboard || !panel) {
      e->ignore();
      return;
    }
    panel->set_process_menu_target(pid_);
    panel->open_process_menu(mapToGlobal(rect().center()));
  }

 private:
  std::uint32_t pid_;
  QPointer<GpuPanel> panel_;
};

// The compute processes: any press in it clears the menu's mark before a row sets it.
class ProcessSection : public QWidget {
 public:
  explicit ProcessSection(GpuPanel* panel) : panel_(panel) { ui::set_element_id(this, "gpu-processes"); }

 protected:
  // Gets the presses made beside the rows and those the rows ignore. After a right press on free
  // space no pid is marked, so the menu request that follows opens nothing.
  void mousePressEvent(QMouseEvent* e) override {
    if (GpuPanel* const panel = panel_.data();
        panel && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton))
      panel->set_process_menu_target(std::nullopt);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    if (panel_) panel_->open_process_menu(e->globalPos());
  }

 private:
  QPointer<GpuPanel> panel_;
};

// `p.device` is an index into `snapshot.devices`, so process and snapshot must come from the same
// reading.
QWidget* process_row(const GpuProcess& p, const GpuSnapshot& snapshot, GpuPanel* panel) {
  const auto& s = shared::kit_style();
  const std::string pid = std::to_string(p.pid);
  // The full command is preferred and the name is the fallback: with a command known the title
  // reads "/usr/bin/python3 serve.py", without one just "train".
  const std::string title = p.command.value_or(p.name);
  const QString no_value = QString::fromUtf8(kNoValue.data(), qsizetype(kNoValue.size()));
  // A process without a device, or with an index past the list, shows the no-value mark instead of
  // reading outside the vector.
  const QString device = p.device && *p.device < snapshot.devices.size()
                             ? shared::remote_text(snapshot.devices[*p.device].label)
                             : no_value;
  const QString user = p.user ? shared::remote_text(*p.user) : no_value;
  // remote_text wraps the host's text in Unicode isolate marks, so a right-to-left title can't
  // reorder the figures around it. The no-value mark is used bare.
  const QString shown_title = shared::remote_text(title);
  const std::string memory = format_process_memory(p.used_memory);
  auto* row = new ProcessRow(p.pid, panel);
  row->setAccessibleName(i18n::localize("gpu.process.label", {{"title", shown_title.toStdString()},
                                                              {"device", device.toStdString()},
                                                              {"pid", pid},
                                                              {"user", user.toStdString()},
                                                              {"memory", memory}}));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(s.px(0.5), s.px(0.5), s.px(0.5), s.px(0.5));
  column->setSpacing(s.px(0.125));
  auto* first = row_layout(0.5);
  auto* name = text(shown_title, "small");
  ui::set_element_id(name, "gpu-process-title:" + pid);
  name->setToolTip(shown_title);
  // As on the device cards, the ignored width lets a long command be cut off while the memory
  // figure stays visible.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  first->addWidget(name, 1);
  first->addWidget(value_text("", QString::fromUtf8(memory), "xsmall", "info"));
  column->addLayout(first);
  auto* second = text(device + QString::fromUtf8(" \u00b7 PID " + pid + " \u00b7 ") + user, "xsmall", "muted");
  second->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(second);
  return row;
}

QWidget* processes_section(const GpuSnapshot& snapshot, GpuPanel* panel) {
  auto* box = new ProcessSection(panel);
  auto* column = stack_of(box, 0.25);
  auto* head = row_layout(0.5);
  head->addWidget(weighted(text(i18n::localize("gpu.processes.title"), "small"), 500), 1);
  const QString count = QString::number(snapshot.processes.size());
  auto* shown = text(count, "xsmall", "muted");
  ui::set_element_id(shown, "gpu-processes-count");
  shown->setAccessibleName(count);
  head->addWidget(shown);
  column->addLayout(head);
  for (const auto& p : snapshot.processes) column->addWidget(process_row(p, snapshot, panel));
  // The heading and its count of 0 stay, with this line below them, so an empty list can be told
  // from a section that wasn't made.
  if (snapshot.processes.empty()) {
    auto* empty = text(i18n::localize("gpu.processes.empty"), "small", "muted");
    ui::set_element_id(empty, "gpu-no-processes");
    empty->setAccessibleName(empty->text());
    empty->setContentsMargins(0, shared::kit_style().px(0.5), 0, shared::kit_style().px(0.5));
    column->addWidget(empty);
  }
  return box;
}

}  // namespace

QString gpu_message_text(const GpuStatus& status) {
  if (std::holds_alternative<gpu_status::NotConnected>(status)) return i18n::localize("gpu.panel.not_connected");
  if (std::holds_alternative<gpu_status::NoTools>(status)) return i18n::localize("gpu.panel.no_tools");
  // std::get throws for any other alternative, so a status added to the variant needs its own
  // branch above this line.
  return i18n::localize("tools.read_failed", {{"error", std::get<gpu_status::Failed>(status).message}});
}

QString gpu_summary_text(const GpuSnapshot& snapshot) {
  const auto n = snapshot.devices.size();
  QString summary = i18n::localize(i18n::plural_key("gpu.panel.summary", n), {{"count", std::to_string(n)}});
  if (snapshot.uptime) {
    // The cast drops fractions of a second: an uptime of 93784.2 s counts as 93784 and reads "1
    // day 02:03:04".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*snapshot.uptime).count();
    const auto duration = shared::format_duration(std::uint64_t(seconds)).toStdString();
    summary += QStringLiteral(" \u00b7 ") + i18n::localize("gpu.panel.uptime", {{"duration", duration}});
  }
  return summary;
}

QString gpu_model_line(const GpuSnapshot& snapshot) {
  std::optional<std::string> model;
  if (!snapshot.devices.empty()) {
    model = snapshot.devices.front().name;
    for (const auto& d : snapshot.devices)
      if (d.name != *model) model.reset();
  }
  std::optional<QString> driver;
  // Every version is listed, separated by commas, so the line isn't limited to one driver. An
  // empty list leaves the driver part out.
  if (!snapshot.versions.empty()) {
    std::string versions;
    for (const auto& v : snapshot.versions)
      versions += (versions.empty() ? "" : ", ") + shared::remote_text(v).toStdString();
    driver = i18n::localize("gpu.panel.driver", {{"version", versions}});
  }
  // Either half may be missing; the dot is put in only between two present halves, and with
  // neither the line is empty.
  if (model && driver) return shared::remote_text(*model) + QStringLiteral(" \u00b7 ") + *driver;
  if (model) return shared::remote_text(*model);
  return driver.value_or(QString());
}

QString gpu_health_text(const DeviceHealth& health) {
  if (std::holds_alternative<health::Ok>(health)) return i18n::localize("gpu.health.ok");
  // The count also picks the plural form, so 1 reads "1 uncorrectable ECC error".
  if (const auto* ecc = std::get_if<health::UncorrectableEcc>(&health))
    return i18n::localize(i18n::plural_key("gpu.health.ecc", ecc->count), {{"count", std::to_string(ecc->count)}});
  if (const auto* status = std::get_if<health::Status>(&health)) return shared::remote_text(status->text);
  // What remains is a health that isn't known, shown as the no-value mark and not as good health.
  return QString::fromUtf8(kNoValue);
}

// Returns an empty tone for good and for unknown health; device_card relies on that to leave out
// the dot.
std::string_view gpu_health_tone(const DeviceHealth& health) {
  if (std::holds_alternative<health::UncorrectableEcc>(health)) return "danger";
  if (const auto* status = std::get_if<health::Status>(&health)) {
    // Lowered by hand for ASCII letters only, so the match doesn't depend on the locale.
    // "Critical" and "ALARM" give danger, any other status text a warning.
    std::string lower = status->text;
    for (auto& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower == "critical" || lower == "alarm" ? "danger" : "warning";
  }
  return "";
}

// The higher limit is tested first, and both limits belong to their tone: 90 is danger, 80 is a
// warning. The unrounded figure is compared, so 79.6, shown as "80 °C", has no tone.
std::string_view gpu_temperature_tone(std::optional<float> celsius) {
  if (!celsius) return "";
  if (*celsius >= 90) return "danger";
  if (*celsius >= 80) return "warning";
  return "";
}

// The order of the pushes is the order on show: head, paused notice, failure message, then the
// errors of single tools. The builders hold references to `snapshot` and `record`, so both must
// still be alive and unchanged when they run.
std::vector<tool_panel::Part> gpu_head_parts(const GpuSnapshot& snapshot, const TerminalGpus& record, GpuPanel* panel) {
  using tool_panel::part;
  std::vector<tool_panel::Part> parts;
  // The key has to cover everything the builder shows. Without refreshing() in it, the button
  // would keep its old icon when a refresh starts or ends. The summary holds the uptime, so a
  // reading with a later uptime makes the head anew.
  parts.push_back(part("head", std::tuple{gpu_model_line(snapshot), gpu_summary_text(snapshot), panel->refreshing()},
                       [&snapshot, panel] {
                         auto* head = new QWidget;
                         auto* stack = stack_of(head, 0.125);
                         auto* top = row_layout(0.5);
                         auto* model = text(gpu_model_line(snapshot), "small");
                         ui::set_element_id(model, "gpu-model");
                         model->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                         model->setToolTip(model->text());
                         top->addWidget(model, 1);
                         // The seconds are written out here, so they must be changed together with
                         // the wait that follows a good reading.
                         const QString tooltip = i18n::localize("gpu.panel.refresh", {{"seconds", "2"}});
                         auto* refresh = new shared::IconButton(
                             "gpu-refresh", panel->refreshing() ? "icons/loader.svg" : "icons/refresh-cw.svg", tooltip);
                         refresh->setAccessibleName(tooltip);
                         QPointer<GpuPanel> from(panel);
                         refresh->on_click([from] { dispatch(from, app::action_value(ActionId::RefreshGpu)); });
                         top->addWidget(refresh);
                         stack->addLayout(top);
                         auto* summary = text(gpu_summary_text(snapshot), "xsmall", "muted");
                         ui::set_element_id(summary, "gpu-summary");
                         stack->addWidget(summary);
                         return head;
                       }));
  // The notice's text is fixed, so its key is a constant and only its presence changes.
  if (record.paused)
    parts.push_back(part("paused", 0, [] {
      auto* paused = text(i18n::localize("gpu.panel.paused"), "xsmall", "warning");
      ui::set_element_id(paused, "gpu-paused");
      paused->setWordWrap(true);
      return static_cast<QWidget*>(paused);
    }));
  // The panel calls this with no status or with a failure, as it shows the other statuses alone;
  // hence the fixed danger tone.
  if (record.status)
    parts.push_back(part("message", gpu_message_text(*record.status), [&record] {
      auto* message = text(gpu_message_text(*record.status), "small", "danger");
      ui::set_element_id(message, "gpu-message");
      message->setWordWrap(true);
      message->setAccessibleName(message->text());
      return static_cast<QWidget*>(message);
    }));
  // Failures belong to the snapshot itself and can stand beside devices that were read, unlike the
  // status above, which speaks for the whole read.
  if (!snapshot.failures.empty())
    parts.push_back(part("errors", snapshot.failures, [&snapshot] {
      QStringList lines;
      for (const auto& f : snapshot.failures) lines << QString::fromUtf8(f);
      auto* errors = text(lines.join('\n'), "xsmall", "danger");
      shared::set_mono(errors);
      ui::set_element_id(errors, "gpu-errors");
      errors->setWordWrap(true);
      return static_cast<QWidget*>(errors);
    }));
  return parts;
}

std::vector<tool_panel::Part> gpu_body_parts(const GpuSnapshot& snapshot, GpuPanel* panel) {
  using tool_panel::part;
  std::vector<tool_panel::Part> parts;
  if (!snapshot.devices.empty()) {
    // Keyed by the devices alone, so a process that goes from 1024 to 2048 MB leaves the overview
    // and the device cards standing and remakes only the process list.
    parts.push_back(part("overview", snapshot.devices, [&snapshot] { return overview(snapshot); }));
    // The fold is part of the key because it decides which cards show details and what the button
    // says.
    parts.push_back(part("devices", std::pair{snapshot.devices, panel->fold()},
                         [&snapshot, panel] { return devices_section(snapshot, panel); }));
    // The devices are in this key too, since each row shows the label of its process's device.
    parts.push_back(part("processes", std::pair{snapshot.processes, snapshot.devices},
                         [&snapshot, panel] { return processes_section(snapshot, panel); }));
    return parts;
  }
  // With failures and no devices, the errors in the head already explain the empty body; "no
  // devices" would claim more than the reading showed.
  if (!snapshot.failures.empty()) return parts;
  parts.push_back(part("no-devices", 0, [] {
    auto* none = text(i18n::localize("gpu.panel.no_devices"), "small", "muted");
    ui::set_element_id(none, "gpu-no-devices");
    none->setAlignment(Qt::AlignCenter);
    none->setAccessibleName(none->text());
    const int pad = shared::kit_style().px(1);
    none->setContentsMargins(0, pad, 0, pad);
    return static_cast<QWidget*>(none);
  }));
  return parts;
}

}  // namespace korvane::gpu
