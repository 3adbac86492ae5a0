// The gallery builds in both themes and is kept as two pictures (build/artifacts), and
// no label on it interprets its text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <cstdlib>

#include "i18n/i18n.h"
#include "kit_gallery/gallery.h"
#include "kit_gallery/gallery_grab.h"
#include "ui/element_id.h"

namespace korvane::kit_gallery {

using namespace korvane::shared;
namespace {

// Goes through the real grab path and reads the files back from disk, so a picture that was not
// written or cannot be decoded fails here.
TEST(Gallery, GrabsBothThemes) {
  i18n::set_locale("en");
  KitGallery gallery;
  gallery.resize(1560, 960);
  gallery.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
  // Without the variable the pictures go to "artifacts" under the current directory.
  const char* binary = std::getenv("KORVANE_BINARY_DIR");
  const QString folder = QDir(QString::fromUtf8(binary ? binary : ".")).filePath(QStringLiteral("artifacts"));
  const auto written = grab_gallery(gallery, folder);
  // Has to stop the test on failure, since the lines below read the list through `written`.
  ASSERT_TRUE(written) << written.error().toStdString();
  ASSERT_EQ(written->size(), 2);
  const QImage light(written->at(0));
  const QImage dark(written->at(1));
  ASSERT_FALSE(light.isNull());
  ASSERT_FALSE(dark.isNull());
  // Widget and picture sizes agree only at a device pixel ratio of 1.
  EXPECT_EQ(light.size(), QSize(1560, 960));
  // The page's background follows the theme.
  EXPECT_GT(light.pixelColor(4, 4).lightness(), 200);
  EXPECT_LT(dark.pixelColor(4, 4).lightness(), 60);
}

// A QLabel left at its default format guesses, and shows text that looks like HTML as rich text.
TEST(Gallery, EveryLabelIsPlainText) {
  i18n::set_locale("en");
  KitGallery gallery;
  gallery.show();
  // The search is recursive, so labels nested inside other widgets are checked too.
  for (const QLabel* label : gallery.findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText)
        << label->objectName().toStdString() << ": " << label->text().toStdString();
  }
  for (const char* id :
       {"gallery-table",        "gallery-tree",        "gallery-splitter", "gallery-tabs",          "gallery-select",
        "gallery-segmented",    "gallery-empty",       "gallery-ring-ok",  "gallery-cpu",           "gallery-cpu-bar",
        "terminal-tab-0",       "terminal-tab-os-0",   "close-terminal-0", "notification-area",     "gallery-split",
        "gallery-split-main",   "gallery-split-arrow", "gallery-dropdown", "gallery-search-select", "gallery-code",
        "gallery-code-language"}) {
    // A missing id does not end the loop, so one run reports them all.
    EXPECT_TRUE(ui::find_element(&gallery, id)) << id;
  }
}

}  // namespace
}  // namespace korvane::kit_gallery
