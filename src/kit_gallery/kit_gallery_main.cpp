// The kit gallery program. `--dark` starts in the dark theme; `--grab DIR` writes
// DIR/kit-gallery-light.png and DIR/kit-gallery-dark.png and quits; `--open NAME` opens the
// gallery's button of that element id once shown (a dialog or a menu, for a screenshot).
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "i18n/i18n.h"
#include "kit_gallery/gallery.h"
#include "kit_gallery/gallery_grab.h"
#include "app/assets/asset_source.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  const QStringList args = app.arguments();
  korvane::i18n::set_locale("en");
  korvane::kit_gallery::KitGallery gallery;
  gallery.resize(1560, 960);
  if (args.contains(QStringLiteral("--dark"))) gallery.set_dark(true);
  gallery.show();
  const qsizetype open = args.indexOf(QStringLiteral("--open"));
  if (open >= 0 && open + 1 < args.size()) {
    const QString id = args[open + 1];
    QTimer::singleShot(300, &gallery, [&gallery, id] {
      if (auto* button = gallery.findChild<QAbstractButton*>(id)) button->click();
    });
  }
  const qsizetype grab = args.indexOf(QStringLiteral("--grab"));
  if (grab >= 0) {
    if (grab + 1 >= args.size()) {
      std::fprintf(stderr, "kit_gallery: --grab needs a folder\n");
      return 2;
    }
    const auto written = korvane::kit_gallery::grab_gallery(gallery, args[grab + 1]);
    if (!written) {
      std::fprintf(stderr, "kit_gallery: %s\n", written.error().toUtf8().constData());
      return 1;
    }
    return 0;
  }
  return app.exec();
}
