/*
 * Turns encoded bytes or a file into a QImage, or into an error text. Both entry points first
 * settle whether the content is SVG: draw_svg() renders that with QSvgRenderer, and read() takes
 * the rest through QImageReader. The asynchronous form runs the bytes path on the executor and
 * hands the result to the UI thread, with one shared flag linking the caller's DecodeTask to the
 * job.
 */
#include "shared/image_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <atomic>

#include "base/executor.h"
#include "ui/dispatcher.h"

namespace korvane::shared {

namespace {

// Widened before multiplying: 60000 × 60000 is 3,600,000,000, which overflows a 32-bit int.
bool too_many_pixels(QSize size) {
  return std::int64_t(size.width()) * size.height() > kMaxImagePixels;
}

// Shrinks but never enlarges; a max_side of 0 sets no bound. With a bound of 8192, 100000 × 50
// becomes 8192 × 4, while 100000 × 5 would round down to a height of 0, so each side is kept at 1
// or more.
QSize bounded(QSize size, int max_side) {
  if (max_side > 0 && std::max(size.width(), size.height()) > max_side)
    return size.scaled(max_side, max_side, Qt::KeepAspectRatio).expandedTo({1, 1});
  return size;
}

bool is_svg(const QByteArray& format) {
  const QByteArray f = format.toLower();
  return f == "svg" || f == "svgz";
}

DecodedImage failed(QString error) {
  return {{}, std::move(error)};
}

DecodedImage draw_svg(const QByteArray& bytes, int max_side) {
  QSvgRenderer renderer(bytes);
  if (!renderer.isValid()) return failed(QStringLiteral("Not a valid SVG document"));
  QSize size = renderer.defaultSize();
  if (size.isEmpty()) return failed(QStringLiteral("The SVG document has no size"));
  // The SVG cap applies first, so it holds even when max_side is 0 or larger than the cap.
  size = bounded(bounded(size, kMaxSvgSide), max_side);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return failed(QStringLiteral("Not enough memory for the picture"));
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.end();
  return {std::move(image), {}};
}

DecodedImage read(QImageReader& reader, int max_side) {
  reader.setAutoTransform(true);
  reader.setAllocationLimit(kImageAllocationMb);
  const QSize size = reader.size();
  if (!size.isValid()) {
    // Some formats only know their size once read; the allocation limit still holds.
    QImage image = reader.read();
    if (image.isNull()) return failed(reader.errorString());
    if (too_many_pixels(image.size())) return failed(QStringLiteral("The picture has too many pixels"));
    return {std::move(image), {}};
  }
  // The size comes from the header here, so an oversized picture is refused before read() decodes
  // it.
  if (too_many_pixels(size)) return failed(QStringLiteral("The picture has too many pixels"));
  if (const QSize target = bounded(size, max_side); target != size) reader.setScaledSize(target);
  QImage image = reader.read();
  if (image.isNull()) return failed(reader.errorString());
  return {std::move(image), {}};
}

}  // namespace

DecodedImage decode_image_bytes(const QByteArray& bytes, const QByteArray& format, int max_side) {
  if (is_svg(format)) return draw_svg(bytes, max_side);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  if (format.isEmpty()) reader.setDecideFormatFromContent(true);
  if (is_svg(reader.format())) return draw_svg(bytes, max_side);
  return read(reader, max_side);
}

DecodedImage decode_image_path(const std::string& path, int max_side) {
  QImageReader reader(QString::fromStdString(path));
  reader.setDecideFormatFromContent(true);
  if (is_svg(reader.format())) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return failed(file.errorString());
    // An SVG file is text; a huge one is refused rather than read whole.
    if (file.size() > std::int64_t(kImageAllocationMb) * 1024 * 1024)
      return failed(QStringLiteral("The SVG document is too large"));
    return draw_svg(file.readAll(), max_side);
  }
  return read(reader, max_side);
}

// Taking over another task cancels the decode held until now. The moved-from task is left with a
// null pointer, so its destructor cancels nothing.
DecodeTask& DecodeTask::operator=(DecodeTask&& other) noexcept {
  if (this != &other) {
    if (cancelled_) cancelled_->store(true);
    cancelled_ = std::move(other.cancelled_);
  }
  return *this;
}

DecodeTask::~DecodeTask() {
  if (cancelled_) cancelled_->store(true);
}

// The returned task must be kept: if the caller ignores it, the temporary's destructor cancels the
// decode at once.
DecodeTask decode_image_async(QByteArray bytes, QByteArray format, QObject* receiver,
                              std::function<void(DecodedImage)> done) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  base::Executor::shared().post([bytes = std::move(bytes), format = std::move(format), cancelled,
                                 guard = QPointer<QObject>(receiver), done = std::move(done)]() mutable {
    if (cancelled->load()) return;
    DecodedImage image = decode_image_bytes(bytes, format);
    // Frees the encoded bytes before the result waits for its turn on the UI thread.
    bytes = {};
    ui::post_to_ui([cancelled, guard, done = std::move(done), image = std::move(image)]() mutable {
      // Checked again because the task or the receiver may have gone while the decode ran.
      if (!cancelled->load() && guard) done(std::move(image));
    });
  });
  return DecodeTask(std::move(cancelled));
}

}  // namespace korvane::shared
