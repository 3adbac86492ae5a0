#pragma once

// The figures of the monitor panels: usage tones, durations and byte sizes as text, and
// the tiles, rings, gauges and size rows that show them.

#include <QFrame>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace korvane::shared {

// 90 % and above danger, 70 % up to 90 % warning, below 70 % success; unknown muted.
enum class UsageTone { Danger, Warning, Success, Muted };
UsageTone usage_tone(std::optional<float> percent);
// The kit colour of a tone ("danger.background", ...) and its text-role name ("danger", ...).
std::string_view usage_color_key(UsageTone tone);
std::string_view usage_tone_name(UsageTone tone);

// "01:02:03" below a day; from one day on "%{count} days %{clock}" (".one" for one day).
QString format_duration(std::uint64_t seconds);
// "512 B", "1.50 KB" ... "PB" (divided by 1024 at most five times, two decimals).
QString format_byte_size(std::uint64_t bytes);
// The whole number a ring shows: halves away from zero, below 0 as 0.
QString ring_number(float percent);
// "42.5%", or "—%"-less "—" when unknown.
QString usage_percent_text(std::optional<float> percent);

class MetricTile : public QFrame {
 public:
  MetricTile(std::string_view element_id, std::string_view icon, const QString& title, std::vector<QWidget*> extras,
             QWidget* parent = nullptr);
  // The caller's content goes below the title row.
  QVBoxLayout* body() const { return body_; }

 private:
  QVBoxLayout* body_;
};

MetricTile* render_metric_tile(std::string_view element_id, std::string_view icon, const QString& title,
                               std::vector<QWidget*> extras = {});
// A text in the monospace font.
QLabel* render_metric_value(const QString& text);
// A 4 rem ring filled to the value (empty when unknown) with the rounded value and "%".
QWidget* render_metric_ring(std::string_view element_id, std::optional<float> percent);
// Label and value on one line, a bar ("<id>-bar") below; the value label carries the id.
QWidget* render_usage_gauge(std::string_view element_id, const QString& label, std::optional<float> percent);
// "used / total" in the monospace font, the total muted.
QWidget* render_byte_size(std::string_view element_id, std::uint64_t used, std::uint64_t total);

}  // namespace korvane::shared
