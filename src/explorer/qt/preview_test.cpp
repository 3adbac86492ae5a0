// The previews of a file handed over as bytes or text: a picture decoded off the UI
// thread and zoomed by keys, buttons, the wheel and a double click, keeping the frame's
// centre in place; Markdown from a host that may not load anything or open any link
// without asking; the footer of the preview dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextTable>
#include <QWheelEvent>

#include "app/shortcuts/default_key_bindings.h"
#include "explorer/qt/file_preview.h"
#include "explorer/qt/image_preview.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/elided_label.h"
#include "shared/markdown_view.h"
#include "shared/testing/footer_keys.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/key_dispatcher.h"
#include "ui/keymap/keymap.h"
#include "explorer/qt/testing/image_preview_watch.h"

namespace korvane::explorer::qt {
namespace {

// Encodes a plain picture in memory, so the tests need no picture files; only its size matters to
// them.
QByteArray png(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Each test gets a fresh `window_`, and the previews made as its children are destroyed with it.
class Previews : public ::testing::Test {
 protected:
  // The key map and the dispatcher belong to the whole application, so they are set up once for
  // the suite; the tests that press Ctrl shortcuts depend on both.
  static void SetUpTestSuite() {
    ui::app_keymap().bind(app::shortcuts::default_key_bindings());
    ui::install_key_dispatcher();
  }
  void SetUp() override {
    // The expected texts are English, so the language is set again before each test.
    i18n::set_locale("en");
    window_.resize(1000, 800);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // A preview in the window whose frame measures about 600 × 400.
  ImagePreview* preview(QSize picture, std::uint64_t size = 1'234'567) {
    auto* p = new ImagePreview("photo.png", size, &window_);
    p->setGeometry(0, 0, 620, 460);
    p->set_frame_height(400);
    p->show();
    p->setFocus();
    p->decode_preview_image(png(picture), "png");
    // Decoding ends in Loaded or Failed, and either one ends this wait, so a test that needs the
    // picture checks for Loaded itself. The second wait is for the layout: `centre_point`
    // dereferences the frame size, which has no value until then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return testing::image_state(*p) != ImagePreview::ImageState::Loading; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return testing::frame_size(*p).has_value(); }, 2000));
    return p;
  }
  // An elided label may show a shortened text, so its full text is read instead. A label that
  // isn't found reads as an empty string.
  static QString text_of(QWidget* root, std::string_view id) {
    auto* label = ui::find_element<QLabel>(root, id);
    if (auto* elided = dynamic_cast<shared::ElidedLabel*>(label)) return elided->full_text();
    return label ? label->text() : QString();
  }
  // The button must exist: the result of the search is dereferenced unchecked.
  static bool checked(QWidget* root, std::string_view id) {
    return ui::find_element<shared::Button>(root, id)->isChecked();
  }
  // The picture point under the frame's centre, in picture pixels.
  static QPointF centre_point(ImagePreview* p) {
    // Scroll offset plus half the frame is the centre in zoomed pixels; dividing by the zoom gives
    // picture pixels. With a frame 600 wide, scrolled to 660 at 100 %, that is (660 + 300) / 1 =
    // 960. No margin is counted, so the picture must fill the frame.
    const Extent f = *testing::frame_size(*p);
    const float z = p->effective();
    return {(p->scrolled().x() + f.width / 2) / z, (p->scrolled().y() + f.height / 2) / z};
  }

  QWidget window_;
};

TEST_F(Previews, FitsAtFirstAndZoomsByKeysAndButtonsAroundTheCentre) {
  ImagePreview* p = preview({1920, 1080});
  ASSERT_EQ(testing::image_state(*p), ImagePreview::ImageState::Loaded);
  // 1,234,567 bytes are 1205.6 KB, rounded up to 1,206; the short format gives the same size as
  // 1.2 MB.
  EXPECT_EQ(text_of(p, "preview-info"), "1920 × 1080 pixels · 1,206 KB") << "as the listing writes it";
  p->set_size_format(FileSizeFormat::Short);
  EXPECT_EQ(text_of(p, "preview-info"), "1920 × 1080 pixels · 1.2 MB");
  const Extent frame = *testing::frame_size(*p);
  // The tighter side decides. For a frame of 600 × 400 the ratios are 0.3125 and 0.37, so the
  // width sets the zoom. The real frame is measured, as its size is only roughly known.
  const float fit = std::min(frame.width / 1920, frame.height / 1080);
  EXPECT_FLOAT_EQ(p->effective(), fit);
  EXPECT_EQ(text_of(p, "preview-zoom"), QString::number(zoom_percent(fit)) + "%");
  EXPECT_TRUE(checked(p, "preview-fit"));
  EXPECT_FALSE(checked(p, "preview-actual-size"));

  // The focus may sit on a child of the preview, so the keys are sent to whichever widget inside
  // it holds the focus.
  QWidget* focused = QApplication::focusWidget();
  ASSERT_TRUE(focused && p->isAncestorOf(focused));
  QTest::keyClick(focused, Qt::Key_0, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(p->effective(), 1.0f);
  EXPECT_TRUE(checked(p, "preview-actual-size"));
  EXPECT_FALSE(checked(p, "preview-fit")) << "never both";
  // At 100 % the frame shows the picture's middle: the same point stays there on zooming.
  const QPointF middle = centre_point(p);
  // Scroll bars hold whole pixels, so the centre can be off by a fraction; hence the tolerance of
  // one.
  EXPECT_NEAR(middle.x(), 960, 1);
  EXPECT_NEAR(middle.y(), 540, 1);
  QTest::keyClick(focused, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(p->effective(), 1.25f);
  EXPECT_EQ(text_of(p, "preview-zoom"), "125%");
  EXPECT_NEAR(centre_point(p).x(), middle.x(), 1);
  EXPECT_NEAR(centre_point(p).y(), middle.y(), 1);
  // Scrolled off the middle, the point under the centre still holds.
  p->findChild<QScrollArea*>()->horizontalScrollBar()->setValue(200);
  // In a frame 600 wide, offset 200 at 125 % puts picture column (200 + 300) / 1.25 = 400 under
  // the centre. At 150 % the offset has to become 300 to keep it there.
  const QPointF off = centre_point(p);
  ui::find_element<shared::IconButton>(p, "preview-zoom-in")->click();
  EXPECT_FLOAT_EQ(p->effective(), 1.5f);
  EXPECT_NEAR(centre_point(p).x(), off.x(), 1);
  QTest::keyClick(focused, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(p->effective(), 1.25f);
  // Ctrl+9 returns to the fitted zoom, the counterpart of Ctrl+0 above; the two buttons below must
  // do the same as these keys.
  QTest::keyClick(focused, Qt::Key_9, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(p->effective(), fit);
  EXPECT_EQ(p->scrolled(), QPoint(0, 0)) << "fitted: nothing to scroll";
  ui::find_element<shared::Button>(p, "preview-actual-size")->click();
  EXPECT_FLOAT_EQ(p->effective(), 1.0f);
  ui::find_element<shared::Button>(p, "preview-fit")->click();
  EXPECT_TRUE(checked(p, "preview-fit"));
}

TEST_F(Previews, WheelWithCtrlZoomsWithoutItScrollsAndDoubleClickToggles) {
  ImagePreview* p = preview({100, 50});
  // The frame could hold this picture about six times enlarged, yet the fitted zoom stops at 100
  // %.
  EXPECT_FLOAT_EQ(p->effective(), 1.0f) << "fit never enlarges";
  QWidget* viewport = p->findChild<QScrollArea*>()->viewport();
  const auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers) {
    // Qt counts 120 units of angle to a notch of an ordinary wheel. The event goes straight to the
    // viewport, where a scroll area receives its wheel events.
    QWheelEvent event(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, notches * 120),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  wheel(1, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(p->effective(), 1.1f);
  // Three notches in one event act as a single factor of 0.7, giving 1.1 × 0.7 = 0.77; three
  // separate steps of 0.9 would give about 0.80.
  wheel(-3, Qt::ControlModifier);
  EXPECT_NEAR(p->effective(), 0.77f, 1e-5);
  wheel(-3, Qt::NoModifier);
  EXPECT_NEAR(p->effective(), 0.77f, 1e-5) << "the wheel alone scrolls";

  QWidget* picture = ui::find_element<QWidget>(p, "preview-picture");
  const QPoint middle = picture->rect().center();
  // Starts the double clicks from the fitted mode. For so small a picture, fitted and actual size
  // are both 100 %, so `effective()` can't tell them apart and the checks read `explicit_zoom`
  // instead.
  p->fit_preview();
  QTest::mouseDClick(picture, Qt::LeftButton, {}, middle);
  EXPECT_TRUE(testing::explicit_zoom(*p));
  EXPECT_FLOAT_EQ(p->effective(), 1.0f);
  QTest::mouseDClick(picture, Qt::LeftButton, {}, middle);
  EXPECT_FALSE(testing::explicit_zoom(*p));
  // The zoom is not explicit at this point, so a double click wrongly taken for one on the picture
  // would turn it on and be noticed.
  QTest::mouseDClick(picture, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(testing::explicit_zoom(*p)) << "beside the picture";
}

TEST_F(Previews, AnUndecodablePictureSaysSoAndADroppedPreviewTakesNoResult) {
  auto* p = new ImagePreview("broken.png", 10, &window_);
  p->show();
  // Nothing has been decoded yet: a new preview starts in the loading state, with no zoom to show
  // and only the file's size, 10 bytes rounded up to 1 KB.
  EXPECT_EQ(text_of(p, "preview-note"), "Loading image…");
  EXPECT_EQ(text_of(p, "preview-zoom"), "");
  EXPECT_EQ(text_of(p, "preview-info"), "1 KB");
  p->decode_preview_image("not a picture", "png");
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::image_state(*p) == ImagePreview::ImageState::Failed; }, 5000));
  EXPECT_EQ(text_of(p, "preview-note"), "Can’t show this image");
  EXPECT_FALSE(testing::error(*p).isEmpty());
  p->zoom_preview_in();
  EXPECT_TRUE(testing::explicit_zoom(*p)) << "the buttons still store the zoom";

  auto* dropped = new ImagePreview("big.png", 10, &window_);
  // A large picture makes it likely that decoding is still running when the preview is deleted.
  dropped->decode_preview_image(png({3000, 3000}), "png");
  delete dropped;
  // Waiting runs the event loop, so a late result would be delivered here; the test passes by
  // getting through this.
  QTest::qWait(300);  // a result that still comes finds nobody
}

// Every header cell of a table is bold and aligned as its column is, the first one too.
TEST_F(Previews, MarkdownTableHeadersAreBoldAndAlignedWithTheirColumns) {
  // The colons in the second row align the columns left, right and centre, so a header with one
  // fixed alignment would fail in at least two of them.
  shared::MarkdownView view(
      "| Name | Size | Kind |\n|:-----|-----:|:----:|\n| a long name | 1234567890 | x x x x x x |\n", &window_);
  QTextTable* table = nullptr;
  // Tables are child frames of the document's root frame; the cast is null for frames of other
  // kinds.
  for (auto* frame : view.document()->rootFrame()->childFrames())
    if ((table = qobject_cast<QTextTable*>(frame))) break;
  ASSERT_NE(table, nullptr);
  for (int column = 0; column < table->columns(); ++column) {
    const QTextTableCell head = table->cellAt(0, column);
    const QTextTableCell body = table->cellAt(1, column);
    QTextCursor in_head = head.firstCursorPosition();
    // `charFormat()` describes the character before the cursor. At the start of the cell that is
    // not yet the header's text, so the cursor first steps over one letter.
    in_head.movePosition(QTextCursor::NextCharacter);
    EXPECT_GE(in_head.charFormat().fontWeight(), QFont::Bold) << column;
    // The mask leaves only the horizontal part of the alignment to compare.
    EXPECT_EQ(head.firstCursorPosition().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              body.firstCursorPosition().blockFormat().alignment() & Qt::AlignHorizontal_Mask)
        << column;
  }
}

TEST_F(Previews, MarkdownKeepsHtmlAsTextLoadsNothingAndAsksBeforeALink) {
  testsupport::TempDir dir;
  const QString picture = QString::fromStdString((dir.path() / "p.png").string());
  {
    // The picture really exists and is valid, so a null resource later means that it was not
    // loaded, not that it was missing. The inner scope closes the file, and so writes it out,
    // before the view is made.
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png({4, 4}));
  }
  const QString text = "# Title\n\n<b>bold</b> <img src=\"file://" + picture + "\">\n\n![local](file://" + picture +
                       ")\n\n[site](https://example.com/a?b=1) [mail](mailto:a@b.c) [run](javascript:alert(1))" +
                       " [here](file:///etc/passwd)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
  // The callback only records the addresses, so no browser opens during the test.
  std::vector<QUrl> opened;
  auto& view = *new_preview_markdown(
      text, [&](const QUrl& url) { opened.push_back(url); }, &window_);
  view.show();
  // The table is the document's last part: once it shows, all of it is laid in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.toHtml().contains("<table"); }, 5000));
  EXPECT_TRUE(view.toPlainText().contains("<b>bold</b>")) << view.toPlainText().toStdString();
  EXPECT_FALSE(view.toHtml().contains("font-weight:700;\">bold")) << "raw HTML is not markup";
  EXPECT_TRUE(view.document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isNull());
  EXPECT_TRUE(view.toHtml().contains("<table")) << "GitHub tables";

  // These come before the allowed link because the search covers the whole window: a question left
  // over from that link would be found here. The last address has the right scheme but no host.
  for (const char* refused : {"mailto:a@b.c", "javascript:alert(1)", "file:///etc/passwd", "https:///nohost"}) {
    view.follow_link(QUrl(refused));
    EXPECT_EQ(ui::find_element<shared::Dialog>(&window_, "preview-link"), nullptr) << refused;
  }
  view.follow_link(QUrl("https://example.com/a?b=1"));
  auto* ask = ui::find_element<shared::Dialog>(&window_, "preview-link");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(text_of(ask, "dialog-description"), "https://example.com/a?b=1");
  EXPECT_TRUE(opened.empty()) << "nothing opens before the answer";
  // Refusing must leave `opened` empty; the same link is then followed again and confirmed, which
  // must add exactly one address.
  ask->cancel();
  EXPECT_TRUE(opened.empty());
  view.follow_link(QUrl("https://example.com/a?b=1"));
  ask = shared::testing::shown_dialog("preview-link", 5000);  // not the one answered before
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl("https://example.com/a?b=1"));
}

TEST_F(Previews, TheDialogsFooterOffersWhatTheCallerGaveAndClosesFirst) {
  std::vector<std::string> ran;
  auto* markdown = open_markdown_preview(
      "README.md", 1536, "# Hi", {[&] { ran.push_back("download"); }, [&] { ran.push_back("edit"); }}, &window_);
  // Choosing an action closes the dialog and may delete it, so it is looked at afterwards only
  // through this guard.
  QPointer<shared::Dialog> guard(markdown);
  EXPECT_EQ(markdown->windowTitle(), "README.md");
  // 1536 bytes are 1.5 KB, rounded up to 2.
  EXPECT_EQ(text_of(markdown, "preview-info"), "Markdown · 2 KB") << "as the listing writes it";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(markdown));
  std::vector<std::string> buttons;
  auto in_row = markdown->findChildren<shared::Button*>();
  // `findChildren` gives the order of the object tree, not the order on screen. The positions are
  // mapped to the dialog so that buttons with different parents can be compared.
  std::sort(in_row.begin(), in_row.end(), [&](QWidget* a, QWidget* b) {
    return a->mapTo(markdown, QPoint()).x() < b->mapTo(markdown, QPoint()).x();
  });
  for (auto* b : in_row)
    if (b->isVisibleTo(markdown)) buttons.push_back(b->objectName().toStdString());
  EXPECT_EQ(buttons, (std::vector<std::string>{"preview-download", "preview-edit", "preview-close"}));
  ui::find_element<shared::Button>(markdown, "preview-edit")->click();
  EXPECT_EQ(ran, std::vector<std::string>{"edit"});
  // A dialog already deleted passes as closed; one still alive must have an outcome.
  if (const shared::Dialog* const live = guard.data()) {
    EXPECT_NE(live->outcome(), shared::Dialog::Outcome::Open) << "closed before the editor opens";
  }

  // With no actions given, neither Download nor Edit may appear.
  auto* image = open_image_preview("a.png", 10, png({8, 8}), "png", {}, &window_);
  buttons.clear();
  // The picture's own Fit and actual-size buttons share the "preview-" prefix with the footer's,
  // so they are left out by name.
  for (auto* b : image->findChildren<shared::Button*>())
    if (b->isVisibleTo(image) && b->objectName().toStdString().starts_with("preview-") &&
        b->objectName().toStdString() != "preview-fit" && b->objectName().toStdString() != "preview-actual-size")
      buttons.push_back(b->objectName().toStdString());
  EXPECT_EQ(buttons, std::vector<std::string>{"preview-close"});
  // `focusWidget()` belongs to the active window, so it says nothing about this dialog until the
  // dialog is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(image));
  QWidget* focused = QApplication::focusWidget();
  EXPECT_TRUE(focused && ui::find_element<QWidget>(image, "image-preview")->isAncestorOf(focused))
      << "the keys go to the picture";
  // Closes the dialog so that it does not stay open into the next test.
  image->cancel();
}

// Download and Edit stand before Close in the footer: the keys walk them in that order.
TEST_F(Previews, TabWalksTheFooterAsDrawn) {
  // Empty functions are enough for the two buttons to appear; they are never pressed here.
  auto* markdown = open_markdown_preview("README.md", 1536, "# Hi", {[] {}, [] {}}, &window_);
  // Tab moves the focus only in an active window, so the walk must wait for that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(markdown));
  const auto walk = shared::testing::walk_footer(markdown);
  EXPECT_EQ(walk.drawn, (std::vector<std::string>{"preview-download", "preview-edit", "preview-close"}));
  EXPECT_EQ(walk.tab, walk.drawn);
  EXPECT_EQ(walk.back, walk.drawn);
  markdown->cancel();
}

}  // namespace
}  // namespace korvane::explorer::qt
