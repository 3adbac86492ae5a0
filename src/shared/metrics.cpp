/*
 * Turns monitor figures into text and builds the widgets that show them. The ring and the gauge
 * both take their colour from usage_tone, so equal percentages look alike in either. A missing
 * percentage and NaN are treated the same throughout, as unknown. The render functions take no
 * parent, so the caller has to place what they return in a layout or under a widget.
 */
#include "shared/metrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <fmt/format.h>

#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/progress.h"
#include "ui/element_id.h"

namespace korvane::shared {

UsageTone usage_tone(std::optional<float> percent) {
  // NaN fails every ordered comparison, so without this test it would fall through to Success. The
  // limits below apply to the unrounded value: 89.9 is still Warning.
  if (!percent || std::isnan(*percent)) return UsageTone::Muted;
  if (*percent >= 90) return UsageTone::Danger;
  if (*percent >= 70) return UsageTone::Warning;
  return UsageTone::Success;
}

std::string_view usage_color_key(UsageTone tone) {
  switch (tone) {
    case UsageTone::Danger: return "danger.background";
    case UsageTone::Warning: return "warning.background";
    case UsageTone::Success: return "success.background";
    case UsageTone::Muted: return "muted.foreground";
  }
  // Reached only by a value outside the enumerators; it then looks like an unknown figure.
  return "muted.foreground";
}

std::string_view usage_tone_name(UsageTone tone) {
  switch (tone) {
    case UsageTone::Danger: return "danger";
    case UsageTone::Warning: return "warning";
    case UsageTone::Success: return "success";
    case UsageTone::Muted: return "muted";
  }
  return "muted";
}

QString format_duration(std::uint64_t seconds) {
  const std::uint64_t rest = seconds % 86400;
  // The hours come from the rest of the day, so they stay within 00 to 23. 93784 seconds leave
  // 7384, which gives "02:03:04" beside a count of 1 day.
  const std::string clock = fmt::format("{:02}:{:02}:{:02}", rest / 3600, rest / 60 % 60, rest % 60);
  if (seconds < 86400) return QString::fromStdString(clock);
  const std::uint64_t days = seconds / 86400;
  const std::string count = std::to_string(days);
  return i18n::localize(i18n::plural_key("shared.duration.days", days), {{"count", count}, {"clock", clock}});
}

QString format_byte_size(std::uint64_t bytes) {
  if (bytes < 1024) return QString::fromStdString(fmt::format("{} B", bytes));
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = double(bytes) / 1024;
  int unit = 0;
  // The bound on `unit` keeps the index inside kUnits, so very large sizes stay in PB with a
  // number above 1024: the highest 64-bit count reads "16384.00 PB". 1536 bytes never enter the
  // loop and read "1.50 KB".
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  return QString::fromStdString(fmt::format("{:.2f} {}", value, kUnits[unit]));
}

QString ring_number(float percent) {
  // NaN has to go before llround, whose result for it is unspecified.
  if (std::isnan(percent) || percent <= 0) return QStringLiteral("0");
  return QString::number(static_cast<long long>(std::llround(double(percent))));
}

QString usage_percent_text(std::optional<float> percent) {
  if (!percent || std::isnan(*percent)) return QStringLiteral("\u2014");
  return QString::fromStdString(fmt::format("{:.1f}%", double(*percent)));
}

MetricTile::MetricTile(std::string_view element_id, std::string_view icon, const QString& title,
                       std::vector<QWidget*> extras, QWidget* parent)
    : QFrame(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  set_block(this, "tile");
  const auto& style = kit_style();
  // Made with the tile as its parent, this becomes the tile's own layout. The title row goes in
  // first, so whatever is added through body() lands beneath it.
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(style.px(0.75), style.px(0.75), style.px(0.75), style.px(0.75));
  body_->setSpacing(style.px(0.5));
  auto* head = new QHBoxLayout;
  head->setSpacing(style.px(0.5));
  head->addWidget(new IconView(icon, "muted.foreground", this));
  auto* title_label = plain_label(title, this);
  title_label->setObjectName(QStringLiteral("tile-title"));
  set_text_size(title_label, "heading");
  // The stretch gives the title the spare width and pushes the extras to the right end.
  head->addWidget(title_label, 1);
  for (QWidget* extra : extras) {
    // The tile takes ownership of each extra here and deletes it with itself, so the pointers must
    // not be null.
    extra->setParent(this);
    head->addWidget(extra);
  }
  body_->addLayout(head);
}

MetricTile* render_metric_tile(std::string_view element_id, std::string_view icon, const QString& title,
                               std::vector<QWidget*> extras) {
  return new MetricTile(element_id, icon, title, std::move(extras));
}

QLabel* render_metric_value(const QString& text) {
  install_kit();
  auto* label = plain_label(text);
  set_mono(label);
  return label;
}

QWidget* render_metric_ring(std::string_view element_id, std::optional<float> percent) {
  auto* ring = new RingGauge(element_id, 4);
  const bool known = percent && !std::isnan(*percent);
  // The number is rounded but the tone is not: 89.6 reads "90" in the warning colour. An unknown
  // value passes nullopt rather than 0, which keeps it distinct from a real zero.
  ring->set_state(known ? std::optional<double>(*percent) : std::nullopt,
                  known ? ring_number(*percent) : QStringLiteral("\u2014"), QStringLiteral("%"),
                  usage_color_key(usage_tone(percent)));
  return ring;
}

QWidget* render_usage_gauge(std::string_view element_id, const QString& label, std::optional<float> percent) {
  install_kit();
  const auto& style = kit_style();
  auto* gauge = new QWidget;
  // A string_view need not end in a null character, so its length is passed along.
  gauge->setObjectName(QString::fromUtf8(element_id.data(), qsizetype(element_id.size())) + QStringLiteral("-gauge"));
  auto* column = new QVBoxLayout(gauge);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(style.px(0.375));
  auto* line = new QHBoxLayout;
  auto* caption = plain_label(label, gauge);
  set_text_size(caption, "small");
  line->addWidget(caption, 1);
  const QString text = usage_percent_text(percent);
  auto* value = render_metric_value(text);
  value->setParent(gauge);
  ui::set_element_id(value, element_id);
  // The same text is shown and given to assistive tools, so the two cannot differ.
  value->setAccessibleName(text);
  set_text_size(value, "small");
  set_tone(value, usage_tone_name(usage_tone(percent)));
  value->setProperty("kitStrong", true);
  line->addWidget(value);
  column->addLayout(line);
  auto* bar = new ProgressBar(std::string(element_id) + "-bar", gauge);
  const bool known = percent && !std::isnan(*percent);
  // The bar gets 0 for an unknown value; the muted colour and the dash above tell that apart from
  // a real 0 %.
  bar->set_value(known ? double(*percent) : 0.0);
  bar->set_color_key(usage_color_key(usage_tone(percent)));
  column->addWidget(bar);
  return gauge;
}

QWidget* render_byte_size(std::string_view element_id, std::uint64_t used, std::uint64_t total) {
  install_kit();
  auto* row = new QWidget;
  ui::set_element_id(row, element_id);
  // Each size picks its own unit, so a row can read "512.00 MB / 2.00 GB".
  const QString used_text = format_byte_size(used);
  const QString total_text = format_byte_size(total);
  row->setAccessibleName(used_text + QStringLiteral(" / ") + total_text);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(kit_style().px(0.25));
  auto* used_label = render_metric_value(used_text);
  set_text_size(used_label, "xsmall");
  auto* total_label = render_metric_value(QStringLiteral("/ ") + total_text);
  set_text_size(total_label, "xsmall");
  set_tone(total_label, "muted");
  line->addWidget(used_label);
  line->addWidget(total_label);
  // Takes up the spare width, so both figures stay together at the left.
  line->addStretch(1);
  return row;
}

}  // namespace korvane::shared
