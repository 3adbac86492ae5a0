// The update dialog over a stand-in status: what each state shows (one table), that it
// follows a change, that its buttons dispatch through the window it was opened in, and
// that it does not open while nothing is offered.
#include "update/qt/update_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <map>

#include "i18n/lookup.h"
#include "shared/button.h"
#include "shared/kit_style.h"
#include "shared/progress.h"
#include "shared/testing/footer_keys.h"
#include "ui/element_id.h"
#include "update/testing/status_snapshots.h"
#include "shared/testing/progress_watch.h"

namespace korvane::update {
namespace {

using Kind = UpdateState::Kind;

// An in-memory status whose `set` plays the updater's part: it stores a snapshot and calls the
// observers at once, on the same thread, so a test can check the dialog on its next line.
class StatusStandIn : public UpdateStatusSource {
 public:
  UpdateStatusSnapshot now;
  UpdateStatusSnapshot snapshot() const override { return now; }
  std::uint64_t observe(std::function<void()> changed) override {
    // Ids start at 1, so the 0 that a dialog holds before it observes matches no entry.
    observers_[++next_] = std::move(changed);
    return next_;
  }
  void unobserve(std::uint64_t id) override { observers_.erase(id); }
  void set(UpdateStatusSnapshot s) {
    // `now` is stored first because the callbacks read it through snapshot(). A callback must not
    // unobserve itself here: erasing its entry would break the loop.
    now = std::move(s);
    for (auto& [id, fn] : observers_) fn();
  }
  std::size_t observers() const { return observers_.size(); }

 private:
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t next_ = 0;
};

// 1.5.0 offered to 1.4.2.
UpdateStatusSnapshot snap(Kind kind, std::optional<std::string> release = "1.5.0",
                          std::optional<std::string> manual = std::nullopt,
                          std::optional<std::string> unsupported = std::nullopt) {
  auto s = testing::snapshot_of(kind, std::move(release), std::move(manual), std::move(unsupported));
  s.running_version = "1.4.2";
  return s;
}

UpdateStatusSnapshot downloading(std::uint64_t done, std::uint64_t total) {
  return testing::downloading_of(snap(Kind::Downloading), done, total);
}

UpdateStatusSnapshot failed(UpdateStage stage) {
  return testing::failed_of(snap(Kind::Failed), stage, "the download stalled");
}

// Empty for a missing, hidden or blank label, so an expected "" means that nothing readable is
// shown. Visibility is asked relative to `root`, and a label inside a hidden parent, like the
// progress text, counts as hidden.
QString text_of(QWidget* root, std::string_view id) {
  auto* label = ui::find_element<QLabel>(root, id);
  return label && label->isVisibleTo(root) ? label->text() : QString();
}

// The one action button shown, by id, with its label.
std::pair<std::string, QString> action_of(QWidget* root) {
  // With none of the three visible the result is an empty pair, which the table writes as {}.
  for (const char* id : {"download-update", "open-download-page", "restart-to-update"}) {
    auto* button = ui::find_element<shared::Button>(root, id);
    if (button && button->isVisibleTo(root)) return {id, button->text()};
  }
  return {};
}

// Members are destroyed in reverse, so a dialog still parented to window_ goes after status_ is
// released here; the dialog's own shared pointer keeps the status alive for its unobserve call.
class UpdateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { window_.resize(900, 700); }
  // Set before any text is made, as the expected strings are English.
  const i18n::ThreadLocaleOverride english_{i18n::Locale::En};
  QWidget window_;
  std::shared_ptr<StatusStandIn> status_ = std::make_shared<StatusStandIn>();
  RestartCounts counts_;
};

TEST_F(UpdateDialogTest, EachStateShowsItsLinesBarAndButton) {
  const std::string why = "Korvane was not installed in a way that it can update";
  RestartCounts open_tabs;
  open_tabs.remote_terminals = 2;
  open_tabs.unsaved_files = 1;
  auto with_day = [](std::string published) {
    auto s = snap(Kind::Available);
    s.published_at = std::move(published);
    return s;
  };
  // Fields left out take their defaults: an empty `bar` means a hidden bar, and an empty `ready`
  // or `restart_note` a hidden line. A day such as "2025-03-14" takes ten bytes, and two rows test
  // that edge: "2025-03" has only 7, and in the row cut inside a character the tenth byte is the
  // first half of a two-byte one. Both expect no release day.
  const struct {
    const char* name;
    UpdateStatusSnapshot snapshot;
    RestartCounts counts;
    QString progress;
    std::optional<double> bar;  // shown with this value
    QString problem;
    std::pair<std::string, QString> action;
    QString versions = "Current version 1.4.2";
    QString ready;
    QString restart_note;
  } cases[] = {
      {"available", snap(Kind::Available), {}, "", {}, "", {"download-update", "Download"}},
      {"released on a day",
       with_day("2025-03-14T09:30:00Z"),
       {},
       "",
       {},
       "",
       {"download-update", "Download"},
       "Current version 1.4.2 · New version released 2025-03-14"},
      {"a time too short for a day", with_day("2025-03"), {}, "", {}, "", {"download-update", "Download"}},
      {"a day cut inside a character", with_day("2025-03-1\xC3\xA9"), {}, "", {}, "", {"download-update", "Download"}},
      {"downloading", downloading(750, 1000), {}, "Downloading · 75%", 75, "", {}},
      {"downloading, no total", downloading(3, 0), {}, "Downloading · 100%", 100, "", {}},
      {"verifying", snap(Kind::Verifying), {}, "Verifying…", 100, "", {}},
      {"failed download: retry",
       failed(UpdateStage::Download),
       {},
       "",
       {},
       "Couldn’t download the update: the download stalled",
       {"download-update", "Retry"}},
      {"failed install: retry",
       failed(UpdateStage::Install),
       {},
       "",
       {},
       "Couldn’t install the update: the download stalled",
       {"download-update", "Retry"}},
      {"failed check", failed(UpdateStage::Check), {}, "", {}, "Couldn’t check for updates: the download stalled", {}},
      {"manual",
       snap(Kind::Available, std::nullopt, "1.6.0"),
       {},
       "",
       {},
       "This version can’t be installed from within Korvane. Download it from the website.",
       {"open-download-page", "Open download page"}},
      {"cannot update itself",
       snap(Kind::Available, "1.5.0", std::nullopt, why),
       {},
       "",
       {},
       QString::fromStdString(why),
       {"open-download-page", "Open download page"}},
      {"ready with open tabs",
       snap(Kind::Ready),
       open_tabs,
       "",
       {},
       "",
       {"restart-to-update", "Restart to update"},
       "Current version 1.4.2",
       "The new version is downloaded. Restart Korvane to finish updating.",
       "Restarting closes 2 remote terminals. Unsaved changes in 1 file will be lost."},
      {"ready with nothing open",
       snap(Kind::Ready),
       {},
       "",
       {},
       "",
       {"restart-to-update", "Restart to update"},
       "Current version 1.4.2",
       "The new version is downloaded. Restart Korvane to finish updating."},
  };
  // open_update_dialog returns null unless a version is offered, so this must come before it.
  status_->set(snap(Kind::Available));
  auto* dialog = open_update_dialog(
      status_, [this] { return counts_; }, &window_);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Korvane 1.5.0");
  EXPECT_EQ(dialog->width(), shared::kit_style().px(32));
  // One dialog goes through every row, so a line or button left over from the row before would
  // show up as a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before set(), whose redraw asks for the counts through the lambda.
    counts_ = c.counts;
    status_->set(c.snapshot);
    EXPECT_EQ(text_of(dialog, "update-progress"), c.progress);
    auto* bar = ui::find_element<shared::ProgressBar>(dialog, "update-progress-bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->isVisibleTo(dialog), c.bar.has_value());
    // render leaves a hidden bar at its last value, so the value is compared only when the bar is
    // shown.
    if (c.bar) {
      EXPECT_EQ(shared::testing::value(*bar), c.bar);
    }
    EXPECT_EQ(text_of(dialog, "update-problem"), c.problem);
    EXPECT_EQ(action_of(dialog), c.action);
    EXPECT_EQ(text_of(dialog, "update-versions"), c.versions);
    EXPECT_EQ(text_of(dialog, "update-ready"), c.ready);
    EXPECT_EQ(text_of(dialog, "update-restart-note"), c.restart_note);
    EXPECT_TRUE(ui::find_element<QWidget>(dialog, "open-changelog")->isVisibleTo(dialog));
    EXPECT_NE(ui::find_element<QWidget>(dialog, "update-dialog"), nullptr);
  }
  dialog->close();
}

// What the buttons do in the window: workspace/shell/workspace_update_dialog_test.cpp.
TEST_F(UpdateDialogTest, TheKeysFollowTheActionAndAButtonKeepsTheDialog) {
  window_.show();
  status_->set(snap(Kind::Available));
  auto* dialog = open_update_dialog(
      status_, [this] { return counts_; }, &window_);
  ASSERT_NE(dialog, nullptr);
  auto* download = ui::find_element<shared::Button>(dialog, "download-update");
  EXPECT_EQ(dialog->focusWidget(), download);
  download->click();
  // Downloading offers no action, so the focus rests on the changelog in between; Ready then
  // brings the restart button and must pull the focus to it.
  status_->set(downloading(1, 10));
  status_->set(snap(Kind::Ready));
  auto* restart = ui::find_element<shared::Button>(dialog, "restart-to-update");
  EXPECT_EQ(dialog->focusWidget(), restart) << "the keys are on the new action";
  restart->click();
  ui::find_element<shared::Button>(dialog, "open-changelog")->click();
  EXPECT_TRUE(dialog->isVisible()) << "a button does not close the dialog";
  dialog->close();
  // close() with WA_DeleteOnClose only posts the deletion, and processEvents does not deliver it
  // here, so it is sent by hand. The destructor then unobserves, which the count proves.
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(status_->observers(), 0u);
}

// The footer's buttons come and go with the state: the keys walk those shown as drawn.
TEST_F(UpdateDialogTest, TabWalksTheFooterAsDrawn) {
  window_.show();
  status_->set(snap(Kind::Available));
  auto* dialog = open_update_dialog(
      status_, [this] { return counts_; }, &window_);
  ASSERT_NE(dialog, nullptr);
  // Focus changes need an active window to take effect, and activation arrives asynchronously.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  // Each list starts with the changelog, the first button that the constructor adds to the footer.
  const struct {
    UpdateStatusSnapshot snapshot;
    std::vector<std::string> drawn;
  } cases[] = {
      {snap(Kind::Available), {"open-changelog", "download-update"}},
      {snap(Kind::Available, std::nullopt, "1.6.0"), {"open-changelog", "open-download-page"}},
      {snap(Kind::Ready), {"open-changelog", "restart-to-update"}},
  };
  for (const auto& c : cases) {
    // The action button's id names the row, as the changelog is in all of them.
    SCOPED_TRACE(c.drawn.back());
    status_->set(c.snapshot);
    const auto walk = shared::testing::walk_footer(dialog);
    EXPECT_EQ(walk.drawn, c.drawn);
    // walk.back is expected in drawn order as well, not reversed.
    EXPECT_EQ(walk.tab, walk.drawn);
    EXPECT_EQ(walk.back, walk.drawn);
  }
  dialog->close();
}

TEST_F(UpdateDialogTest, NothingOfferedOpensNothing) {
  status_->set(snap(Kind::UpToDate, std::nullopt));
  // Both calls pass an empty counts function, which is never called because no dialog is built.
  EXPECT_EQ(open_update_dialog(status_, {}, &window_), nullptr);
  EXPECT_EQ(open_update_dialog(nullptr, {}, &window_), nullptr);
  // This also rules out a dialog that was created under the window but not returned.
  EXPECT_TRUE(window_.findChildren<UpdateDialog*>().empty());
}

}  // namespace
}  // namespace korvane::update
