// The processes panel offscreen over a host of the test's own: what a reading shows, found
// by element id.
#include <gtest/gtest.h>

#include <QLabel>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <utility>
#include <vector>

#include "i18n/i18n.h"
#include "processes/process_panel.h"
#include "processes/process_rows.h"
#include "shared/button.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/widget_testing.h"
#include "tool_panel/testing/fake_host.h"

namespace korvane::processes {
namespace {

using tool_panel::FakeHost;

std::string reading_of(const std::vector<std::string>& names, bool more) {
  std::string out = "@@uptime\n500 100\n@@users\n0 root\n@@processes\n";
  std::uint32_t pid = 10;
  for (const auto& name : names)
    out += "0 " + std::to_string(pid++) + " (" + name + ") S 1 1 1 0 -1 0 0 0 0 0 100 50 0 0 20 0 1 0 200 8192 2\n";
  if (more) out += "@@more\n";
  return out;
}

class ProcessPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    window.resize(360, 700);
    panel = new ProcessPanel(&window);
    panel->resize(360, 700);
    window.show();
  }
  template <class T>
  T* find(const char* id) {
    return window.findChild<T*>(id);
  }
  void show_reading(std::string_view reading) {
    panel->follow({target, true, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.sent.empty(); }));
    ASSERT_TRUE(host.answer(reading));
  }
  QStringList shown(int role) {
    QStringList out;
    auto* rows = find<shared::ListView>("processes-rows");
    for (int i = 0; i < rows->model()->rowCount(); ++i) out << rows->model()->index(i, 0).data(role).toString();
    return out;
  }

  QWidget window;
  FakeHost host;
  ProcessPanel* panel = nullptr;
  std::shared_ptr<tool_panel::TerminalPort> port = host.port();
  tool_panel::PanelTarget target{port, {app::TabKind::RemoteTerminal, 7}};
};

// The host stopped its list early: the note counts the processes the panel lists.
TEST_F(ProcessPanelTest, TheCutListSaysHowManyItShows) {
  show_reading(reading_of({"a", "b", "c"}, true));
  auto* note = find<QLabel>("processes-truncated");
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "There are too many processes, so only the first 3 are listed.");
  EXPECT_EQ(shown(Qt::DisplayRole).size(), 3);
}

TEST_F(ProcessPanelTest, NamesAreShownEscapedAndApart) {
  show_reading(reading_of({"evil\u202Egnp.exe", "tab\there"}, false));
  EXPECT_FALSE(find<QLabel>("processes-truncated")->isVisible());
  const QStringList names = shown(Qt::DisplayRole);
  EXPECT_TRUE(names.contains(QString::fromUtf8("\u2068evil\\u202egnp.exe\u2069"))) << names.join('|').toStdString();
  EXPECT_TRUE(names.contains(QString::fromUtf8("\u2068tab\\x09here\u2069"))) << names.join('|').toStdString();
  for (const auto& label : shown(Qt::AccessibleTextRole))
    EXPECT_FALSE(label.contains(QChar(0x202E))) << label.toStdString();
}

using shared::testing::ink_runs;

// The current sort button keeps its own icon before its label and carries the arrow after it;
// the other button shows its icon and label alone.
TEST_F(ProcessPanelTest, TheCurrentSortButtonKeepsItsIconAndCarriesTheArrowAfterItsLabel) {
  show_reading(reading_of({"a", "b"}, false));
  auto* memory = find<shared::Button>("processes-sort-memory");
  auto* cpu = find<shared::Button>("processes-sort-cpu");
  ASSERT_TRUE(memory && cpu);
  // The drawn icon before the label: the ink of the first run, as a mask.
  const auto icon_mask = [](shared::Button* b) {
    const QImage image = b->grab().toImage();
    const auto runs = ink_runs(image);
    const QColor face = image.pixelColor(image.width() / 2, 2);
    std::vector<bool> mask;
    for (int y = 0; y < image.height(); ++y)
      for (int x = runs.front().first; x < runs.front().second; ++x) {
        const QColor c = image.pixelColor(x, y);
        mask.push_back(std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) +
                           std::abs(c.blue() - face.blue()) >
                       90);
      }
    return mask;
  };
  QApplication::processEvents();
  const auto current_runs = ink_runs(memory->grab().toImage());
  const auto current_icon = icon_mask(memory);
  const auto cpu_plain_runs = ink_runs(cpu->grab().toImage());
  panel->sort_processes(SortKey::Cpu);
  QApplication::processEvents();
  const auto plain_runs = ink_runs(memory->grab().toImage());
  EXPECT_EQ(icon_mask(memory), current_icon) << "the same icon, current or not";
  ASSERT_EQ(current_runs.size(), plain_runs.size() + 1) << "the arrow is one mark more";
  EXPECT_GT(current_runs.back().first, current_runs[current_runs.size() - 2].second) << "after the label";
  EXPECT_EQ(ink_runs(cpu->grab().toImage()).size(), cpu_plain_runs.size() + 1) << "now CPU carries the arrow";
}

// The search field shows its placeholder whole in every language: beside the sort buttons
// where the panel is wide, under them at the tool sidebar's own width, with the buttons whole
// inside the panel either way.
TEST_F(ProcessPanelTest, TheSearchPlaceholderIsWholeBesideOrAboveTheSortButtons) {
  show_reading(reading_of({"a", "b"}, false));
  auto* search = find<shared::TextInput>("processes-search");
  auto* memory = find<shared::Button>("processes-sort-memory");
  auto* cpu = find<shared::Button>("processes-sort-cpu");
  ASSERT_TRUE(search && memory && cpu);
  struct Case {
    int width;
    bool beside;
  };
  for (const char* locale : {"en", "ja", "zh-CN"}) {
    i18n::set_locale(locale);
    for (const Case c : {Case{320, false}, Case{640, true}}) {
      const std::string where = std::string(locale) + " at " + std::to_string(c.width) + " px";
      window.resize(c.width, 700);
      panel->resize(c.width, 700);
      QApplication::processEvents();
      QApplication::processEvents();
      // Its frame stands at its right end.
      EXPECT_TRUE(testsupport::text_drawn_whole(*search, 4)) << where;
      const QRect inside = panel->contentsRect();
      for (QWidget* button : {static_cast<QWidget*>(memory), static_cast<QWidget*>(cpu)})
        EXPECT_TRUE(inside.contains(QRect(button->mapTo(panel, QPoint()), button->size()))) << where;
      const int search_middle = search->mapTo(panel, search->rect().center()).y();
      EXPECT_EQ(memory->mapTo(panel, memory->rect().center()).y() == search_middle, c.beside) << where;
    }
  }
  i18n::set_locale("en");
}

}  // namespace
}  // namespace korvane::processes
