#pragma once

// Sample text in the terminal font for the settings page: the rows drawn as the terminal
// draws them (its cell width and line height, hand-drawn box and block characters, the
// fallback fonts for CJK), in the terminal theme's colours. Follows the font, theme and
// language settings as they change.

#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "settings/app_values.h"
#include "terminal/qt/grid_painter.h"

namespace korvane::terminal {

// The seven rows the settings page shows.
const std::vector<std::string>& font_preview_rows();

// "DejaVu Sans Mono 13 px, line height 1.54": the family in use and the setting's numbers.
QString font_preview_label(const settings::ActiveTerminalFont& font, const std::string& family_used);

class TerminalFontPreview : public QWidget {
 public:
  // `context` may be null (the defaults apply); it must outlive the preview.
  TerminalFontPreview(std::string_view element_id, std::vector<std::string> rows, settings::AppContext* context,
                      QWidget* parent = nullptr);
  ~TerminalFontPreview() override;

  QSize sizeHint() const override;
  // Every row stays in sight, but a large font cuts the rows at the right rather than
  // widening the settings page past its controls.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  friend struct TerminalFontPreviewWatch;  // the tests' look at its label and metrics (testing/)
  void apply();

  std::vector<std::string> rows_;
  settings::AppContext* context_;
  GridPainter painter_;
  VisibleContent content_;
  QString label_;
  std::vector<std::uint64_t> subscriptions_;
};

}  // namespace korvane::terminal
