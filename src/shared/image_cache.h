#pragma once

// Pictures for previews: each path read and decoded once, off the UI thread, and kept
// for the run, through the kit's one decoder and its caps (image_decoder.h). A view
// asks for a path and learns when its load has ended. UI thread only.

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "shared/image_decoder.h"

namespace korvane::shared {

struct CachedImage {
  enum class State : std::uint8_t { Loading, Loaded, Failed };
  State state = State::Loading;
  QImage image;  // when loaded
};

// Reads and decodes one file, its longest side brought down to `max_side`. Any thread.
CachedImage decode_image_file(const std::string& path, int max_side);

class ImageCache {
 public:
  using Observer = std::function<void(const std::string& path)>;

  // The cache of the UI thread, for pictures shown at most `kPreviewSide` pixels wide.
  static ImageCache& shared();
  static constexpr int kPreviewSide = 2048;

  explicit ImageCache(int max_side);
  // The path's picture, or Loading while its first load runs (started by this call).
  const CachedImage& get(const std::string& path);
  std::uint64_t observe(Observer fn);
  void unobserve(std::uint64_t id);

 private:
  void finished(const std::string& path, CachedImage image);

  int max_side_;
  std::map<std::string, CachedImage> images_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t next_id_ = 0;
};

}  // namespace korvane::shared
