// The forward dialog over a real hosts store: what a new and an edited forward open with,
// the first problem a save reports, what it writes, kind changes that keep what was
// typed, the notes, and the picture's dot under a fixed clock and under reduced motion.
#include "forward/qt/forward_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "forward/qt/diagram.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/form_grid.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/radio_cards.h"
#include "shared/select.h"
#include "shared/testing/notices.h"

namespace korvane::forward {
namespace {

using namespace std::chrono_literals;

struct World {
  std::shared_ptr<host::HostStore> store;
  QWidget window;
  hosts::Id host = 0;
  World() {
    i18n::set_locale("en");
    store = std::make_shared<host::HostStore>(hosts::empty_hosts_data());
    host = store->update([](hosts::HostData& d) {
      auto draft = hosts::new_host_draft("10.0.0.1", 22, "me", true, std::nullopt);
      draft.name = "prod";
      return *hosts::add_host(d, draft);
    });
    window.resize(1200, 900);
    window.show();
  }
  std::vector<QString> errors() {
    std::vector<QString> out;
    for (auto* toast : shared::testing::toasts(shared::notification_area(&window)))
      out.push_back(toast->notification().message);
    return out;
  }
};

template <class T>
T* find(QWidget* in, const char* id) {
  return in->findChild<T*>(id);
}

QString notes_of(shared::Dialog* dialog) {
  auto* notes = find<QWidget>(dialog, "forward-notes");
  return notes && notes->isVisibleTo(dialog) ? notes->accessibleName() : QString();
}

// With one SSH host the new forward goes through it; with more the user chooses.
TEST(ForwardDialog, ANewForwardTakesTheOnlyHost) {
  World w;
  auto* dialog = open_forward_dialog(std::nullopt, false, w.store, &w.window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_EQ(find<shared::Select>(dialog, "forward-host")->selected(), 0);
  find<shared::TextInput>(dialog, "forward-bind-port")->setText("8080");
  find<shared::TextInput>(dialog, "forward-target-host")->setText("db");
  find<shared::TextInput>(dialog, "forward-target-port")->setText("5432");
  dialog->footer()->confirm_button()->click();
  ASSERT_EQ(w.store->data().forwards.size(), 1u);
  EXPECT_EQ(w.store->data().forwards.front().host_id, w.host);
}

TEST(ForwardDialog, ANewForwardOpensEmptyAndReportsTheFirstProblem) {
  World w;
  w.store->update([](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("10.0.0.2", 22, "me", true, std::nullopt);
    draft.name = "stage";
    return *hosts::add_host(d, draft);
  });
  auto* dialog = open_forward_dialog(std::nullopt, false, w.store, &w.window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_EQ(dialog->windowTitle(), "New port forward");
  EXPECT_EQ(dialog->footer()->confirm_button()->text(), "Create");
  EXPECT_EQ(dialog->width(), shared::kit_style().px(42));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return QApplication::focusWidget() == find<QWidget>(dialog, "forward-bind-port"); }));
  EXPECT_EQ(find<shared::TextInput>(dialog, "forward-bind-host")->text(), "127.0.0.1");
  EXPECT_EQ(find<shared::Select>(dialog, "forward-host")->selected(), std::nullopt);
  EXPECT_TRUE(find<shared::RadioCardGroup>(dialog, "forward-kind")->card(0)->isChecked());
  EXPECT_EQ(notes_of(dialog), "") << "no note for a new loopback forward";
  EXPECT_EQ(find<QLabel>(dialog, "forward-explanation")->text(),
            "Connecting to 127.0.0.1:\u2026 on this computer is the same as connecting to \u2026:\u2026 from the SSH "
            "server.");

  // Each save reports the first problem only, and the dialog stays open.
  auto* port = find<shared::TextInput>(dialog, "forward-bind-port");
  auto* target = find<shared::TextInput>(dialog, "forward-target-host");
  auto* target_port = find<shared::TextInput>(dialog, "forward-target-port");
  struct Step {
    std::function<void()> change;
    const char* error;
  } steps[] = {
      {[] {}, "Choose the host to forward through"},
      {[&] { find<shared::Select>(dialog, "forward-host")->setCurrentIndex(0); },
       "The listening port must be a number from 1 to 65535"},
      {[&] { port->setText(" +8080 "); }, "Enter a destination address without spaces"},
      {[&] { target->setText("db internal"); }, "Enter a destination address without spaces"},
      {[&] { target->setText(" db.internal "); }, "The destination port must be a number from 1 to 65535"},
      {[&] { target_port->setText("80a"); }, "The destination port must be a number from 1 to 65535"},
  };
  for (const auto& s : steps) {
    s.change();
    dialog->footer()->confirm_button()->click();
    EXPECT_EQ(dialog->outcome(), shared::Dialog::Outcome::Open) << s.error;
    ASSERT_EQ(w.errors().size(), 1u) << s.error;
    EXPECT_EQ(w.errors().front(), s.error);
  }
  target_port->setText("5432");
  QPointer<shared::Dialog> guard(dialog);
  dialog->footer()->confirm_button()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
  EXPECT_TRUE(w.errors().empty()) << "closing takes the form's error away";
  ASSERT_EQ(w.store->data().forwards.size(), 1u);
  const auto& saved = w.store->data().forwards.front();
  EXPECT_EQ(saved.bind_host, "127.0.0.1");
  EXPECT_EQ(saved.bind_port, 8080);
  EXPECT_EQ(saved.target, (hosts::ForwardTarget{"db.internal", 5432}));
  EXPECT_EQ(saved.kind, hosts::ForwardKind::Local);
}

TEST(ForwardDialog, KindsKeepWhatWasTypedAndEditsSaveInPlace) {
  World w;
  const hosts::Id id = w.store->update([&](hosts::HostData& d) {
    return *hosts::add_forward(d, {hosts::ForwardTarget{"fe80::1", 22}, "0.0.0.0", 80, w.host, "web", {}, true});
  });
  auto* dialog = open_forward_dialog(id, true, w.store, &w.window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_EQ(dialog->windowTitle(), "Edit port forward");
  EXPECT_EQ(dialog->footer()->confirm_button()->text(), "Save");
  EXPECT_EQ(find<shared::Select>(dialog, "forward-host")->selected(), 0);
  EXPECT_EQ(find<QLabel>(dialog, "forward-explanation")->text(),
            "Connecting to 0.0.0.0:80 on this computer is the same as connecting to [fe80::1]:22 from the SSH server.");
  const QString outside = i18n::localize("forward.dialog.not_loopback_note");
  const QString low = i18n::localize("forward.dialog.privileged_port");
  const QString restart = i18n::localize("forward.dialog.restart_note");
  EXPECT_EQ(notes_of(dialog), outside + " " + low + " " + restart) << "address, port, restart";

  auto* cards = find<shared::RadioCardGroup>(dialog, "forward-kind");
  auto* target = find<shared::TextInput>(dialog, "forward-target-host");
  auto* port = find<shared::TextInput>(dialog, "forward-bind-port");
  cards->card(2)->click();  // dynamic
  EXPECT_FALSE(target->isVisibleTo(dialog));
  EXPECT_EQ(port->placeholderText(), "1080");
  EXPECT_TRUE(
      find<QLabel>(dialog, "forward-explanation")->text().startsWith("Set an app’s SOCKS5 proxy to 0.0.0.0:80"));
  cards->card(1)->click();  // remote
  EXPECT_TRUE(target->isVisibleTo(dialog));
  EXPECT_EQ(target->text(), "fe80::1") << "the destination was kept";
  EXPECT_EQ(port->placeholderText(), "9000");
  EXPECT_TRUE(notes_of(dialog).startsWith(i18n::localize("forward.dialog.gateway_ports_note")));
  // Keys alone: the cards are one stop and the arrows move the choice.
  cards->card(1)->setFocus();
  QTest::keyClick(cards->card(1), Qt::Key_Left);
  EXPECT_TRUE(cards->card(0)->isChecked());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), find<QWidget>(dialog, "forward-name")) << "the cards come first";

  port->setText("8081");
  QPointer<shared::Dialog> guard(dialog);
  dialog->footer()->confirm_button()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
  ASSERT_EQ(w.store->data().forwards.size(), 1u);
  const auto& saved = w.store->data().forwards.front();
  EXPECT_EQ(saved.kind, hosts::ForwardKind::Local);
  EXPECT_EQ(saved.bind_port, 8081);
  EXPECT_EQ(saved.name, "web");
  EXPECT_TRUE(saved.auto_start);
}

TEST(ForwardDialog, TheDotFollowsTheClockAndStaysAwayUnderReducedMotion) {
  i18n::set_locale("en");
  auto now = std::chrono::steady_clock::time_point{} + 100s;
  ForwardDiagram diagram;
  diagram.set_clock([&] { return now; });
  diagram.set_reduced_motion(false);
  diagram.set_values("127.0.0.1:8080", "db.internal:5432", 0, hosts::ForwardKind::Local);
  EXPECT_EQ(diagram.accessibleName(), "This computer → SSH server → Service");
  diagram.resize(600, 120);
  diagram.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&diagram));
  EXPECT_TRUE(diagram.animating());
  auto dots = diagram.dots_now();
  EXPECT_TRUE(dots.tunnel.visible) << "the first frame: the tunnel's dot at its start";
  EXPECT_EQ(dots.tunnel.opacity, 0);
  now += 1440ms;  // phase 0.4
  dots = diagram.dots_now();
  EXPECT_FALSE(dots.tunnel.visible);
  EXPECT_TRUE(dots.plain.visible);
  EXPECT_EQ(dots.plain.position, 0);
  // Another kind begins the cycle again.
  diagram.set_values("127.0.0.1:9000", "localhost:3000", 1, hosts::ForwardKind::Remote);
  EXPECT_TRUE(diagram.dots_now().tunnel.visible);
  EXPECT_EQ(diagram.accessibleName(), "SSH server → This computer → Service");
  diagram.set_reduced_motion(true);
  EXPECT_FALSE(diagram.animating()) << "no frames asked for";
  dots = diagram.dots_now();
  EXPECT_FALSE(dots.tunnel.visible || dots.plain.visible);
}

}  // namespace
}  // namespace korvane::forward
