#pragma once

#include <QString>
#include <QStringList>
#include <expected>

namespace korvane::kit_gallery {

class KitGallery;

// Renders the gallery in the light and the dark theme into `folder` as
// "kit-gallery-light.png" and "kit-gallery-dark.png"; returns the files written.
std::expected<QStringList, QString> grab_gallery(KitGallery& gallery, const QString& folder);

}  // namespace korvane::kit_gallery
