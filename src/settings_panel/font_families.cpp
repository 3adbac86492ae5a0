/*
 * Finds the installed fixed-width font families by measuring two glyphs of each. The scan runs
 * once per process, and later callers share the same immutable list. load_font_families runs the
 * scan on the background executor, then posts the result to the UI thread, where the caller's
 * lifetime is tested.
 */
#include "settings_panel/font_families.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>
#include <cmath>
#include <mutex>

#include "base/executor.h"
#include "ui/dispatcher.h"

namespace korvane::settings_panel {

bool is_monospace_family(const QString& family) {
  QFont font(family);
  font.setPixelSize(16);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  // fontconfig answers every name with some face; only the family itself counts.
  if (QFontInfo(font).family() != family) return false;
  const QFontMetricsF metrics(font);
  const double i = metrics.horizontalAdvance(QChar(u'i'));
  const double m = metrics.horizontalAdvance(QChar(u'M'));
  // Written as negated comparisons so that a NaN advance is rejected along with zero and negative
  // ones.
  if (!(i > 0) || !(m > 0)) return false;
  // The width limit is 0.8 of the 16 pixel size: an advance of 9.6 passes, one of 16 fails.
  return std::abs(i - m) < 0.01 && m < 12.8;
}

FontFamilies monospace_font_families() {
  static std::once_flag once;
  static FontFamilies families;
  // Callers that arrive during the first scan wait here until it ends, so none sees a half-built
  // list.
  std::call_once(once, [] {
    auto out = std::make_shared<std::vector<std::string>>();
    QStringList names = QFontDatabase::families();
    names.sort();
    names.removeDuplicates();
    for (const QString& name : names) {
      if (name.startsWith(u'.')) continue;
      if (is_monospace_family(name)) out->push_back(name.toStdString());
    }
    families = std::move(out);
  });
  return families;
}

void load_font_families(std::weak_ptr<void> alive, std::function<void(FontFamilies)> done) {
  base::Executor::shared().post([alive = std::move(alive), done = std::move(done)]() mutable {
    FontFamilies families = monospace_font_families();
    ui::post_to_ui([alive = std::move(alive), done = std::move(done), families = std::move(families)] {
      if (alive.lock()) done(families);
    });
  });
}

}  // namespace korvane::settings_panel
