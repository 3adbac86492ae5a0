/*
 * Saves one picture of the gallery per theme by switching the live widget, grabbing it and putting
 * the earlier theme back at the end.
 */
#include "kit_gallery/gallery_grab.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include "kit_gallery/gallery.h"

namespace korvane::kit_gallery {

using namespace korvane::shared;

std::expected<QStringList, QString> grab_gallery(KitGallery& gallery, const QString& folder) {
  if (!QDir().mkpath(folder)) return std::unexpected(QStringLiteral("cannot create ") + folder);
  const bool was_dark = gallery.dark();
  QStringList written;
  // Light comes first, so the returned paths are in the order light, dark.
  for (bool dark : {false, true}) {
    gallery.set_dark(dark);
    // Handles pending events, so that work queued by the switch is done before the grab.
    QApplication::processEvents();
    const QString path =
        QDir(folder).filePath(dark ? QStringLiteral("kit-gallery-dark.png") : QStringLiteral("kit-gallery-light.png"));
    if (!gallery.grab().save(path)) return std::unexpected(QStringLiteral("cannot write ") + path);
    written << path;
  }
  gallery.set_dark(was_dark);
  return written;
}

}  // namespace korvane::kit_gallery
