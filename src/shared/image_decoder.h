#pragma once

// The one picture decoder of the kit: every picture shown comes through here, from a
// file or from bytes handed over. A picture whose header claims more than
// kMaxImagePixels pixels, or whose decoding would take more than kImageAllocationMb,
// is refused before any pixel is decoded, so a hostile file costs no memory. SVG is
// drawn at its own size, brought down to kMaxSvgSide on its longest side.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvane::shared {

inline constexpr std::int64_t kMaxImagePixels = 100'000'000;
inline constexpr int kImageAllocationMb = 512;
inline constexpr int kMaxSvgSide = 8192;

struct DecodedImage {
  QImage image;   // null on failure
  QString error;  // the decoder's own words, when it failed
  bool ok() const { return !image.isNull(); }
};

// Decodes `bytes` as `format` ("png", "jpg", "svg", ...; empty: guessed from the
// content). `max_side` > 0 brings the longest side down to it when larger (the
// decoder then skips the detail, as JPEG can). Any thread.
DecodedImage decode_image_bytes(const QByteArray& bytes, const QByteArray& format, int max_side = 0);
// As above for a file; its format comes from its content.
DecodedImage decode_image_path(const std::string& path, int max_side = 0);

// Cancels a decode when dropped: the job then skips its work if it has not started,
// and its result is never delivered.
class DecodeTask {
 public:
  DecodeTask() = default;
  explicit DecodeTask(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
  DecodeTask(DecodeTask&&) = default;
  DecodeTask& operator=(DecodeTask&& other) noexcept;
  ~DecodeTask();

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Decodes on the shared background executor; `done` runs on the UI thread while
// `receiver` lives and the task has not been dropped. UI thread.
DecodeTask decode_image_async(QByteArray bytes, QByteArray format, QObject* receiver,
                              std::function<void(DecodedImage)> done);

}  // namespace korvane::shared
