/*
 * Turns asset paths into views of the bytes compiled into the program, registering the resources
 * on first use.
 */
#include "app/assets/resource_bytes.h"

#include <QResource>
#include <QString>
#include <mutex>

// Resources of a static library must be registered by hand.
static void init_korvane_icons() {
  // The macro declares a global function, so it has to be used outside any namespace.
  Q_INIT_RESOURCE(korvane_icons);
}

namespace korvane::app::assets {

std::optional<std::string_view> resource_bytes(std::string_view path) {
  static std::once_flag once;
  std::call_once(once, init_korvane_icons);
  const QResource resource(QStringLiteral(":/korvane/") + QString::fromLatin1(path.data(), qsizetype(path.size())));
  // Compressed data would be handed out still packed, so it counts as missing.
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(resource.data()), static_cast<std::size_t>(resource.size()));
}

std::optional<std::string_view> load_listed(std::span<const std::string_view> table, std::string_view path) {
  // Paths match byte for byte, so another case or a ".." never reaches Qt.
  for (auto entry : table)
    if (entry == path) return resource_bytes(path);
  return std::nullopt;
}

}  // namespace korvane::app::assets
