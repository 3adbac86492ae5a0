#include "app/startup/pending_folders.h"

#include <QFileInfo>
#include <QUrl>
#include <mutex>

namespace korvane::startup {
namespace {

std::mutex g_mutex;
std::vector<std::filesystem::path> g_pending;

}  // namespace

void queue_folders_to_open(const QStringList& urls) {
  std::vector<std::filesystem::path> folders;
  for (const QString& text : urls) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file")) continue;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isDir()) continue;
    folders.emplace_back(path.toStdString());
  }
  if (folders.empty()) return;
  std::lock_guard lock(g_mutex);
  g_pending.insert(g_pending.end(), folders.begin(), folders.end());
}

std::vector<std::filesystem::path> take_pending_folders() {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_pending, {});
}

}  // namespace korvane::startup
