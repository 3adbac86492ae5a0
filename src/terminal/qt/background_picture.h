#pragma once

// The picture behind a terminal's rows, composed once for the view: the theme's background,
// the file's picture covering it (centred, cut to fit) and a veil of the background colour
// that lets the opacity of the picture through. A paint draws it as it is; the file is read
// and the picture composed again only when the look (file, opacity, colour, size, pixel
// ratio) changes, and a file that gives no picture is not read again until then. The file's
// own picture is not kept: only the composed one, of the view's size. UI thread only.

#include <QColor>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::terminal {

struct BackgroundLook {
  std::string image;  // the file's path
  float opacity = 0;
  QColor background;
  QSize size;  // the view's, in device-independent pixels
  qreal pixel_ratio = 1;
  bool operator==(const BackgroundLook&) const = default;
};

class BackgroundPicture {
 public:
  // The composed picture for `look`, the view's size at its pixel ratio; null when the
  // file gives no picture or the view has no area.
  const QImage& picture(const BackgroundLook& look);
  // Lets the composed picture go: a hidden view keeps none.
  void drop();

 private:
  friend struct BackgroundPictureReads;  // the tests of the cache count the reads (testing/)
  std::optional<BackgroundLook> look_;
  QImage composed_;
  std::uint64_t reads_ = 0;
};

}  // namespace korvane::terminal
