/*
 * Decodes pictures on the background executor and keeps each result by path. A first get() stores
 * an entry and posts the job; the result returns through post_to_ui to finished(), which replaces
 * the entry before it calls the observers.
 */
#include "shared/image_cache.h"

#include "base/executor.h"
#include "ui/dispatcher.h"

namespace korvane::shared {

CachedImage decode_image_file(const std::string& path, int max_side) {
  DecodedImage decoded = decode_image_path(path, max_side);
  if (!decoded.ok()) return {CachedImage::State::Failed, {}};
  return {CachedImage::State::Loaded, std::move(decoded.image)};
}

ImageCache& ImageCache::shared() {
  static ImageCache cache(kPreviewSide);
  return cache;
}

ImageCache::ImageCache(int max_side) : max_side_(max_side) {}

const CachedImage& ImageCache::get(const std::string& path) {
  if (auto found = images_.find(path); found != images_.end()) return found->second;
  // The new entry starts as Loading, so a second get() before the load ends finds it and posts no
  // second job.
  const CachedImage& loading = images_[path];
  // The cache outlives every view: it is the UI thread's for the whole run.
  base::Executor::shared().post([this, path, side = max_side_] {
    CachedImage image = decode_image_file(path, side);
    ui::post_to_ui([this, path, image = std::move(image)]() mutable { finished(path, std::move(image)); });
  });
  return loading;
}

void ImageCache::finished(const std::string& path, CachedImage image) {
  images_[path] = std::move(image);
  // Iterates over a copy, so a callback may call observe() or unobserve() without breaking the
  // loop.
  auto observers = observers_;
  for (auto& [id, fn] : observers) fn(path);
}

std::uint64_t ImageCache::observe(Observer fn) {
  observers_.emplace(++next_id_, std::move(fn));
  return next_id_;
}

void ImageCache::unobserve(std::uint64_t id) {
  observers_.erase(id);
}

}  // namespace korvane::shared
