// Which face a panel shows for what it holds, and what it keeps per terminal.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QStandardItemModel>

#include "shared/item_views.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/kit_style.h"
#include "tool_panel/testing/fake_host.h"
#include "tool_panel/panel_parts.h"
#include "tool_panel/terminal_states.h"

namespace korvane::tool_panel {
namespace {

// Faces compares all its flags, so a case that names one also requires the other two to be false.
// The inputs print as digits on a mismatch: 110 is a listing with a notice that does not keep it.
TEST(PanelFaces, FollowWhatThePanelHolds) {
  struct Case {
    bool listing, notice, keeps;
    Faces faces;
  };
  const Case cases[] = {
      {false, false, false, {.reading = true}},
      {false, true, false, {.notice = true}},
      // A failure before any listing has nothing to keep.
      {false, true, true, {.notice = true}},
      {true, false, false, {.listing = true}},
      {true, true, false, {.notice = true}},
      {true, true, true, {.listing = true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(faces_of(c.listing, c.notice, c.keeps), c.faces) << c.listing << c.notice << c.keeps;
}

// Pixels of the label drawn now whose red stands well above green and blue.
int reddish_pixels(QWidget* label) {
  const QImage image = label->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The margin of 80 passes over greys and pale edge pixels: (220, 40, 40) counts, (120, 120,
      // 120) and (250, 200, 200) do not.
      if (c.red() > c.green() + 80 && c.red() > c.blue() + 80) ++n;
    }
  return n;
}

// A failure after a quiet notice shows in the danger colour at once.
TEST(PanelNotice, TakesItsNewToneOnAShownLabel) {
  shared::install_kit();
  shared::ThemeKit theme;
  theme.switch_mode(false);
  shared::apply_kit_to_qt(theme);
  QWidget window;
  auto* label = text_label("t-message", "small", "muted", &window);
  show_notice(label, "Not connected", "muted");
  window.show();
  // Lets the label be shown and styled in its muted tone first; the zero count below then proves
  // that any red found later comes from the new tone.
  QCoreApplication::processEvents();
  EXPECT_EQ(reddish_pixels(label), 0);
  // No events are processed before the next count, so a colour that waited for the event loop
  // would fail here.
  show_notice(label, "Could not read", "danger");
  EXPECT_EQ(label->accessibleName(), "Could not read");
  EXPECT_GT(reddish_pixels(label), 0);
}

TEST(TerminalStates, KeepsEachTerminalApartUntilItsTabCloses) {
  TerminalStates<int> states;
  // Both tabs have id 1 and differ only in kind, so a key made from the id alone would mix up 10
  // and 20.
  const app::TabRef local{app::TabKind::LocalTerminal, 1};
  const app::TabRef remote{app::TabKind::RemoteTerminal, 1};
  states.at(tab_key(local)) = 10;
  states.at(tab_key(remote)) = 20;
  FakeHost host;
  const std::optional<PanelTarget> on_remote = PanelTarget{host.port(), remote};
  ASSERT_NE(states.current(on_remote), nullptr);
  EXPECT_EQ(*states.current(on_remote), 20);
  EXPECT_EQ(states.current(std::nullopt), nullptr);
  states.forget(remote);
  // Forgetting one tab must leave the other's value in place, even though they share a number.
  EXPECT_EQ(states.current(on_remote), nullptr);
  EXPECT_EQ(*states.find(tab_key(local)), 10);
}

TEST(RowList, KeepsTheRowUnderTheKeyboardAndShowsTheEmptyLine) {
  RowList list("t-list", "t-rows", "t-empty", nullptr);
  QStandardItemModel model;
  for (const char* name : {"alpha", "beta", "gamma"}) model.appendRow(new QStandardItem(name));
  list.rows()->setModel(&model);
  reselect(*list.rows(), model.rowCount(), [&](int row) { return model.item(row)->text() == "gamma"; });
  EXPECT_EQ(list.rows()->currentIndex().row(), 2);
  // With no row matching, the current row must stay at 2 rather than be cleared.
  reselect(*list.rows(), model.rowCount(), [](int) { return false; });
  EXPECT_EQ(list.rows()->currentIndex().row(), 2);
  list.show_rows(false);
  // The list itself is never shown, so isVisible() would be false for both pages; isVisibleTo asks
  // whether they would show along with it.
  EXPECT_TRUE(list.empty()->isVisibleTo(&list));
  EXPECT_FALSE(list.rows()->isVisibleTo(&list));
  list.show_rows(true);
  EXPECT_TRUE(list.rows()->isVisibleTo(&list));
}

}  // namespace
}  // namespace korvane::tool_panel
