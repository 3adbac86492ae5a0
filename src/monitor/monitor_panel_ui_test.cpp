// The monitor offscreen over a host of the test's own: the Disks section as readings of
// many mounts and of few come and go.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "i18n/i18n.h"
#include "monitor/disk_rows.h"
#include "monitor/monitor_panel.h"
#include "shared/item_views.h"
#include "tool_panel/testing/fake_host.h"

namespace korvane::monitor {
namespace {

using tool_panel::FakeHost;

// Makes the smallest answer the parser takes as a sample: the "cpu" line gives the total, without
// which the answer would count as unsupported. The df header is dropped when parsed, since
// "1024-blocks" is not a number. With no lines given the df section is still there, so the disks
// come out as an empty list, not as missing.
std::string reading_with_disks(const std::vector<std::string>& df_lines) {
  std::string out =
      "@@host\nweb-1\n@@stat\ncpu 100 0 0 1000\ncpu0 100 0 0 1000\n@@net\n"
      "eth0: 100 0 0 0 0 0 0 0 200 0 0 0 0 0 0 0\n@@df\nFilesystem 1024-blocks Used Available "
      "Capacity Mounted on\n";
  for (const auto& line : df_lines) out += line + "\n";
  return out;
}

// The root comes first and then /srv/m1 up to /srv/m(n-1). Each mount point differs because the
// parser drops repeats, so n lines give n disks.
std::vector<std::string> many_mounts(int n) {
  std::vector<std::string> lines{"/dev/vda1 1000 900 100 90% /"};
  for (int i = 1; i < n; ++i)
    lines.push_back("/dev/vdb " + std::to_string(1000 + i) + " 10 990 1% /srv/m" + std::to_string(i));
  return lines;
}

class MonitorPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare displayed text, so the locale is fixed first.
    i18n::set_locale("en");
    panel = new MonitorPanel(&window);
    window.resize(360, 700);
    panel->resize(360, 700);
    window.show();
  }
  void show_tab(std::uint64_t tab, const std::string& reading) {
    // Counted before follow(), so that a probe sent at once is noticed too; the answer needs a
    // request to belong to.
    const std::size_t before = host.sent.size();
    panel->follow({tool_panel::PanelTarget{port, {app::TabKind::RemoteTerminal, tab}}, true, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.sent.size() > before; }));
    ASSERT_TRUE(host.answer(reading));
  }
  // Null while there is no list. Looked up anew on each call, so comparing two results shows
  // whether the model was replaced.
  QAbstractItemModel* disks() {
    auto* rows = window.findChild<shared::ListView*>("monitor-disk-rows");
    return rows ? rows->model() : nullptr;
  }
  QStringList column(int role) {
    QStringList out;
    for (int i = 0; i < disks()->rowCount(); ++i) out << disks()->index(i, 0).data(role).toString();
    return out;
  }

  QWidget window;
  FakeHost host;
  MonitorPanel* panel = nullptr;
  std::shared_ptr<tool_panel::TerminalPort> port = host.port();
};

TEST_F(MonitorPanelTest, DisksAreRowsOfOneListCutWithACountOfTheRest) {
  // The repeated mount point gives one row. U+202E would reverse the text after it, so the display
  // role shows it escaped and wraps the path in isolates, while the id keeps the raw name.
  show_tab(1, reading_with_disks({"/dev/vda1 1000 250 750 25% /", "/dev/vdb 100 50 50 50% /mnt/evil\u202Egnp.exe",
                                  "/dev/vdb 100 50 50 50% /mnt/evil\u202Egnp.exe"}));
  ASSERT_TRUE(disks());
  EXPECT_EQ(column(DiskElementIdRole), (QStringList{"monitor-disk:/", "monitor-disk:/mnt/evil\u202Egnp.exe"}));
  EXPECT_EQ(column(Qt::DisplayRole),
            (QStringList{"\u2068/\u2069", QString::fromUtf8("\u2068/mnt/evil\\u202egnp.exe\u2069")}));
  // df counts blocks of 1024 bytes, so 250 of them are 250.00 KB, and 1000 stay just below 1 MB.
  EXPECT_EQ(column(Qt::AccessibleTextRole),
            (QStringList{"25.0%, 250.00 KB / 1000.00 KB", "50.0%, 50.00 KB / 100.00 KB"}));

  // Another terminal with many mounts: the rest counted in a last row.
  show_tab(2, reading_with_disks(many_mounts(int(kShownDisks) + 70)));
  QAbstractItemModel* model = disks();
  ASSERT_EQ(model->rowCount(), int(kShownDisks) + 1);
  EXPECT_EQ(model->index(int(kShownDisks), 0).data(Qt::DisplayRole).toString(), "and 70 more disks");
  // The root takes row 0, so the row number equals the number in the mount's name.
  EXPECT_EQ(model->index(int(kShownDisks) - 1, 0).data(DiskElementIdRole).toString(),
            "monitor-disk:/srv/m" + QString::number(kShownDisks - 1));

  // Between terminals the same list changes its rows in place.
  const auto follow = [&](std::uint64_t tab) {
    panel->follow({tool_panel::PanelTarget{port, {app::TabKind::RemoteTerminal, tab}}, true, std::nullopt});
  };
  // A model reset would invalidate this index, so it stays valid only if the rows are changed in
  // place.
  QPersistentModelIndex first(model->index(0, 0));
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  // No answer is given this time: the rows come from the reading already held for that terminal.
  follow(1);
  ASSERT_EQ(disks(), model);
  EXPECT_EQ(model->rowCount(), 2);
  EXPECT_TRUE(first.isValid());
  EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "25.0%, 250.00 KB / 1000.00 KB");
  follow(2);
  ASSERT_EQ(disks(), model);
  EXPECT_EQ(model->rowCount(), int(kShownDisks) + 1);
  EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "90.0%, 900.00 KB / 1000.00 KB");
  EXPECT_EQ(resets.count(), 0);
}

// A df section without mounts shows a sentence in place of the list, so the model must not exist.
TEST_F(MonitorPanelTest, NoDisksSaysSo) {
  show_tab(1, reading_with_disks({}));
  EXPECT_FALSE(disks());
  auto* section = window.findChild<QWidget*>("monitor-disks");
  ASSERT_TRUE(section);
  bool said = false;
  for (auto* label : section->findChildren<QLabel*>()) said = said || label->text() == "No disks found";
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace korvane::monitor
