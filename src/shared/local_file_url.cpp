/*
 * Turns file URLs into native paths, clearing a localhost host first and refusing whatever still
 * names a host.
 */
#include "shared/local_file_url.h"

#include <QFile>

namespace korvane::shared {

std::optional<std::filesystem::path> local_file_path(const QUrl& url) {
  if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
  QUrl here = url;
  // "file://localhost/…" is this machine too.
  if (here.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) here.setHost(QString());
  if (!here.host().isEmpty()) return std::nullopt;
  const QString path = here.toLocalFile();
  // Refuses relative paths, and two leading slashes even where the URL names no host.
  if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//"))) return std::nullopt;
  // Gives the name in the bytes the file system uses, not in UTF-16.
  const QByteArray bytes = QFile::encodeName(path);
  return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
}

std::vector<std::filesystem::path> local_file_paths(const QList<QUrl>& urls) {
  std::vector<std::filesystem::path> out;
  for (const QUrl& url : urls)
    if (auto path = local_file_path(url)) out.push_back(std::move(*path));
  return out;
}

}  // namespace korvane::shared
