// The kit's one picture decoder: every format the previews take, written by Qt here,
// and the files it must refuse without spending memory on them.
#include "shared/image_decoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTest>

namespace korvane::shared {
namespace {

QByteArray written(const char* format, QSize size = {8, 6}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

QByteArray be32(std::uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  return QByteArray(b, 4);
}

std::uint32_t crc32(const QByteArray& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char b : bytes) {
    crc ^= std::uint8_t(b);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A well-formed PNG header claiming 60000 × 60000 pixels, with no picture behind it.
QByteArray pixel_bomb() {
  const QByteArray ihdr = "IHDR" + be32(60000) + be32(60000) + QByteArray("\x08\x02\x00\x00\x00", 5);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr)) + be32(0) + "IDAT" +
         be32(crc32("IDAT"));
}

// The smallest GIF: one transparent pixel (Qt reads GIF but cannot write it).
QByteArray one_pixel_gif() {
  return QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
}

TEST(ImageDecoder, DecodesEachFormatAndRefusesWhatItCannotShow) {
  struct Case {
    const char* what;
    QByteArray bytes;
    QByteArray format;
    QSize size;  // empty: refused
  };
  const QByteArray png = written("PNG");
  const Case cases[] = {
      {"png", png, "png", {8, 6}},
      {"png guessed", png, "", {8, 6}},
      {"jpeg", written("JPEG"), "jpg", {8, 6}},
      {"webp", written("WEBP"), "webp", {8, 6}},
      {"bmp", written("BMP"), "bmp", {8, 6}},
      {"tiff", written("TIFF"), "tiff", {8, 6}},
      {"ico", written("ICO", {16, 16}), "ico", {16, 16}},
      {"gif", one_pixel_gif(), "gif", {1, 1}},
      {"svg",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20"/></svg>)",
       "svg",
       {40, 20}},
      // Drawn at a bounded size: its longest side comes down to the cap.
      {"huge svg",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="50"></svg>)",
       "svg",
       {kMaxSvgSide, 4}},
      {"cut png", png.left(png.size() / 2), "png", {}},
      {"not a picture", "hello", "png", {}},
      {"png named jpeg", png, "jpg", {}},
      {"pixel bomb", pixel_bomb(), "png", {}},
      {"pixel bomb guessed", pixel_bomb(), "", {}},
      {"broken svg", "<svg", "svg", {}},
      {"empty", "", "", {}},
  };
  for (const Case& c : cases) {
    const DecodedImage decoded = decode_image_bytes(c.bytes, c.format);
    ASSERT_EQ(decoded.ok(), c.size.isValid()) << c.what;
    if (decoded.ok())
      EXPECT_EQ(decoded.image.size(), c.size) << c.what;
    else
      EXPECT_FALSE(decoded.error.isEmpty()) << c.what << ": a failure says why";
  }
}

TEST(ImageDecoder, DecodesOffTheUiThreadAndADroppedTaskDeliversNothing) {
  QObject receiver;
  std::optional<DecodedImage> got;
  DecodeTask task = decode_image_async(written("PNG"), "png", &receiver, [&](DecodedImage d) { got = std::move(d); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 5000));
  EXPECT_EQ(got->image.size(), QSize(8, 6));

  bool late = false;
  {
    DecodeTask dropped =
        decode_image_async(written("PNG", {2000, 2000}), "png", &receiver, [&](DecodedImage) { late = true; });
  }
  auto gone = std::make_unique<QObject>();
  DecodeTask orphan = decode_image_async(written("PNG"), "png", gone.get(), [&](DecodedImage) { late = true; });
  gone.reset();
  // Time for the dropped decodes to come back: their callbacks must never run.
  bool last = false;
  DecodeTask after = decode_image_async(written("PNG"), "png", &receiver, [&](DecodedImage) { last = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return last; }, 5000));
  // A quiet while after the last decode, in which a stray callback would show.
  QTest::qWait(50);
  EXPECT_FALSE(late);
}

}  // namespace
}  // namespace korvane::shared
