/*
 * Draws the usage page as two fixed parts, a header with the refresh button and an error line, and
 * a block of tiles that each render builds anew from the readings it is given. The constructor
 * creates the fixed part with empty texts, so the page says nothing until the first render.
 * Between renders the page keeps only whether a reading is under way and which tile block is on
 * show.
 */
#include "kubernetes/performance.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "kubernetes/details_parts.h"
#include "shared/button.h"
#include "shared/kit_style.h"
#include "shared/metrics.h"
#include "ui/element_id.h"

namespace korvane::kubernetes {
namespace {

QLabel* note(const QString& text, QWidget* parent = nullptr) {
  return note_label(text, "xsmall", parent);
}

// A notice of a failed reading: what failed in a few words, the reader's own text on hover.
QLabel* failure_note(std::string_view id, std::string_view key, const std::string& error) {
  // The tooltip and the accessible name carry the same text, so the reason also reaches a screen
  // reader, which cannot hover.
  auto* label = note(i18n::localize(key));
  ui::set_element_id(label, id);
  label->setToolTip(QString::fromUtf8(error));
  label->setAccessibleName(QString::fromUtf8(error));
  return label;
}

QLabel* amount(const std::string& text) {
  auto* label = shared::render_metric_value(QString::fromUtf8(text));
  shared::set_text_size(label, "xsmall");
  label->setAccessibleName(QString::fromUtf8(text));
  return label;
}

// Filled by position in render, so the field order matters: the two flags at the end are both
// bool, and swapping them would still compile.
struct Figure {
  std::string_view id;  // "k8s-cpu"
  std::string_view icon;
  QString title;
  std::optional<float> percent;
  std::string amount;
  bool total_known = false;
  bool used_known = false;
};

// Gauge on the left; the captioned bar, the amount and the note on the right.
QWidget* figure_tile(const Figure& f, const QString& caption, bool memory) {
  const auto& s = shared::kit_style();
  // A std::string because the ids of the parts are made with +: "k8s-cpu" gives "k8s-cpu-gauge",
  // "k8s-cpu-usage" and "k8s-cpu-amount".
  const std::string id(f.id);
  auto* tile = shared::render_metric_tile(id, f.icon, f.title);
  auto* row = new QHBoxLayout;
  row->setSpacing(s.px(1));
  row->addWidget(shared::render_metric_ring(id + "-gauge", f.percent));
  auto* column = new QVBoxLayout;
  column->setSpacing(s.px(0.375));
  column->addWidget(shared::render_usage_gauge(id + "-usage", caption, f.percent));
  auto* figures = amount(f.amount);
  // Memory names its amount only when both figures stand; CPU always does.
  if (!memory || (f.used_known && f.total_known)) ui::set_element_id(figures, id + "-amount");
  column->addWidget(figures);
  // CPU gets the note only when its total is unknown, memory when either figure is. A pod using
  // 0.1 CPU with no limit keeps its named amount and gets the note; memory without a limit gets
  // the note and an amount without an id.
  const bool no_total = memory ? !(f.used_known && f.total_known) : !f.total_known;
  if (no_total) column->addWidget(note(i18n::localize("k8s.no_metric_total")));
  row->addLayout(column, 1);
  tile->body()->addLayout(row);
  return tile;
}

QWidget* disk_tile(const MetricsReadings& readings) {
  auto* tile = shared::render_metric_tile("k8s-disk", "icons/hard-drive.svg", i18n::localize("monitor.disks.title"));
  // A reading and an error can stand together: the poll's sink leaves the last filesystem figures
  // in place when a later reading fails, so the gauge stays with the error below it. With neither,
  // the first answer is still awaited.
  if (readings.filesystem) {
    tile->body()->addWidget(shared::render_usage_gauge("k8s-disk-usage", i18n::localize("k8s.node_filesystem"),
                                                       filesystem_percent(*readings.filesystem)));
    tile->body()->addWidget(
        shared::render_byte_size("k8s-disk-amount", readings.filesystem->used, readings.filesystem->capacity));
  } else if (!readings.filesystem_error) {
    tile->body()->addWidget(note(i18n::localize("tools.reading")));
  }
  if (readings.filesystem_error)
    tile->body()->addWidget(failure_note("k8s-disk-error", "k8s.disk_unavailable", *readings.filesystem_error));
  return tile;
}

}  // namespace

PerformancePage::PerformancePage(std::function<void()> refresh, QWidget* parent)
    : QWidget(parent), refresh_(std::move(refresh)) {
  ui::set_element_id(this, "k8s-performance");
  const auto& s = shared::kit_style();
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, s.px(0.5), s.px(0.25), s.px(0.5));
  column_->setSpacing(s.px(0.75));
  auto* header = new QHBoxLayout;
  header->setSpacing(s.px(0.5));
  interval_ = note(QString(), this);
  header->addWidget(interval_, 1);
  refresh_button_ = new shared::IconButton("k8s-metrics-refresh", "icons/refresh-cw.svg", QString(), this);
  // The flag is the one from the last render, so a press during a reading is dropped, not queued.
  // Calling an empty std::function would throw, hence the second check.
  refresh_button_->on_click([this] {
    if (!loading_ && refresh_) refresh_();
  });
  header->addWidget(refresh_button_, 0, Qt::AlignTop);
  column_->addLayout(header);
  error_ = note(QString(), this);
  ui::set_element_id(error_, "k8s-metrics-error");
  column_->addWidget(error_);
  // Must stay the last item, since render inserts at count() - 1. With header, error line and
  // stretch the count is 3, so the first tiles go in at index 2, above the stretch.
  column_->addStretch(1);
}

void PerformancePage::render(const MetricsReadings& readings, ResourceKind kind) {
  loading_ = readings.loading;
  interval_->setText(i18n::localize("k8s.metrics_interval"));
  refresh_button_->set_tooltip(i18n::localize("tools.refresh"));
  refresh_button_->set_icon(loading_ ? "icons/loader.svg" : "icons/refresh-cw.svg");
  error_->setVisible(readings.usage_error.has_value());
  error_->setText(i18n::localize("k8s.metrics_unavailable"));
  error_->setToolTip(readings.usage_error ? QString::fromUtf8(*readings.usage_error) : QString());
  error_->setAccessibleName(readings.usage_error ? QString::fromUtf8(*readings.usage_error) : QString());

  // Before the first answer the sample is empty: the tiles are drawn all the same, with unknown
  // percentages.
  const UsageSample sample = readings.usage.value_or(UsageSample{});
  const bool node = kind == ResourceKind::Node;
  const QString caption = i18n::localize(node ? "k8s.of_capacity" : "k8s.of_limit");
  auto* tiles = new QWidget(this);
  auto* list = new QVBoxLayout(tiles);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(shared::kit_style().px(0.75));
  // Widens byte counts for usage_percent and keeps an unknown one unknown rather than turning it
  // into 0.
  const auto bytes = [](std::optional<std::uint64_t> v) {
    return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
  };
  list->addWidget(
      figure_tile({"k8s-cpu", "icons/cpu.svg", QStringLiteral("CPU"), usage_percent(sample.cpu_used, sample.cpu_total),
                   cpu_amount_text(sample), sample.cpu_total.has_value(), sample.cpu_used.has_value()},
                  caption, false));
  list->addWidget(
      figure_tile({"k8s-memory", "icons/memory-stick.svg", i18n::localize("monitor.memory.title"),
                   usage_percent(bytes(sample.memory_used), bytes(sample.memory_total)), memory_amount_text(sample),
                   sample.memory_total.has_value(), sample.memory_used.has_value()},
                  caption, true));
  if (node) list->addWidget(disk_tile(readings));
  // The new tiles stand before the old go, so the page keeps its place while it redraws.
  column_->insertWidget(column_->count() - 1, tiles);
  // A child made after its parent is already visible starts hidden, and the layout would show it
  // only in a later event.
  tiles->show();
  // Nothing in the old tiles takes the focus or sends the event being handled, so they are
  // deleted at once.
  delete tiles_;
  // On the first render there was no old block, and deleting null does nothing. Deleting a widget
  // also takes it out of the layout, so one block remains.
  tiles_ = tiles;
}

}  // namespace korvane::kubernetes
