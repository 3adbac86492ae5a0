// The forward dialog over a real hosts store: what a new and an edited forward open with,
// the first problem a save reports, what it writes, kind changes that keep what was
// typed, the notes, the picture's dot under a fixed clock and under reduced motion, and a
// long endpoint drawn whole in its box.
#include "forward/qt/forward_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "forward/qt/diagram.h"
#include "forward/qt/testing/reduced_motion.h"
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
#include "shared/testing/kit_theme.h"
#include "shared/testing/notices.h"
#include "shared/testing/widget_testing.h"
#include "forward/qt/testing/diagram_watch.h"

namespace korvane::forward {
namespace {

using namespace std::chrono_literals;

// A shown window and a store that already holds one SSH host, "prod", whose id stays in `host`.
// Each test makes its own, so forwards saved in one cannot change the counts in another. The
// locale is set first because the tests compare English texts word for word.
struct World {
  std::shared_ptr<host::HostStore> store;
  QWidget window;
  hosts::Id host = 0;
  World() {
    i18n::set_locale("en");
    store = std::make_shared<host::HostStore>(hosts::empty_hosts_data());
    // update() hands back what the callback returns, here the id of the added host, so a test can
    // check which host a saved forward goes through.
    host = store->update([](hosts::HostData& d) {
      auto draft = hosts::new_host_draft("10.0.0.1", 22, "me", true, std::nullopt);
      draft.name = "prod";
      return *hosts::add_host(d, draft);
    });
    window.resize(1200, 900);
    window.show();
  }
  // Reads the notices that stand now, not a history. A test that refuses several saves in a row
  // and still expects one message here therefore checks that each new error takes the place of the
  // last.
  std::vector<QString> errors() {
    std::vector<QString> out;
    for (auto* toast : shared::testing::toasts(shared::notification_area(&window)))
      out.push_back(toast->notification().message);
    return out;
  }
};

// Looks a child up by object name and type, and gives null when none fits. Most callers use the
// result at once, so the ids in the tests must match those the dialog sets.
template <class T>
T* find(QWidget* in, const char* id) {
  return in->findChild<T*>(id);
}

// Gives the notes as one string through the accessible name, and an empty one when the widget is
// absent or hidden. isVisibleTo() asks about the dialog's own layout, so the answer does not
// depend on whether the window is on the screen yet.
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
  // Only the fields that open empty are typed into. The listening address keeps its default, and
  // the host must come from the form itself, because nothing here selects one.
  find<shared::TextInput>(dialog, "forward-bind-port")->setText("8080");
  find<shared::TextInput>(dialog, "forward-target-host")->setText("db");
  find<shared::TextInput>(dialog, "forward-target-port")->setText("5432");
  dialog->footer()->confirm_button()->click();
  ASSERT_EQ(w.store->data().forwards.size(), 1u);
  EXPECT_EQ(w.store->data().forwards.front().host_id, w.host);
}

TEST(ForwardDialog, ANewForwardOpensEmptyAndReportsTheFirstProblem) {
  World w;
  // A second host takes away the automatic choice, which is what lets the first step below be
  // refused for want of a host.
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
  // Keyboard focus can arrive some time after the window is exposed, so the test waits for it
  // instead of comparing once.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return QApplication::focusWidget() == find<QWidget>(dialog, "forward-bind-port"); }));
  EXPECT_EQ(find<shared::TextInput>(dialog, "forward-bind-host")->text(), "127.0.0.1");
  EXPECT_EQ(find<shared::Select>(dialog, "forward-host")->selected(), std::nullopt);
  EXPECT_TRUE(find<shared::RadioCardGroup>(dialog, "forward-kind")->card(0)->isChecked());
  EXPECT_EQ(notes_of(dialog), "") << "no note for a new loopback forward";
  // Fields still empty show as an ellipsis in the explanation: the listening port, the destination
  // address and the destination port.
  EXPECT_EQ(find<QLabel>(dialog, "forward-explanation")->text(),
            "Connecting to 127.0.0.1:\u2026 on this computer is the same as connecting to \u2026:\u2026 from the SSH "
            "server.");

  // Each save reports the first problem only, and the dialog stays open.
  auto* port = find<shared::TextInput>(dialog, "forward-bind-port");
  auto* target = find<shared::TextInput>(dialog, "forward-target-host");
  auto* target_port = find<shared::TextInput>(dialog, "forward-target-port");
  // The changes add up from step to step, so the table also fixes the order of the checks: host,
  // listening port, destination address, destination port. The padded " +8080 " gets past the port
  // check and the error moves on to the destination, while "db internal" is refused for the space
  // inside it.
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
    // A refused save must leave the dialog open with the typed text in it, since the next step
    // builds on the same fields.
    EXPECT_EQ(dialog->outcome(), shared::Dialog::Outcome::Open) << s.error;
    ASSERT_EQ(w.errors().size(), 1u) << s.error;
    EXPECT_EQ(w.errors().front(), s.error);
  }
  target_port->setText("5432");
  // The dialog deletes itself after a good save, so the guard turning null is the sign that it has
  // closed. The raw pointers to it and to its fields must not be used after the wait.
  QPointer<shared::Dialog> guard(dialog);
  dialog->footer()->confirm_button()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
  EXPECT_TRUE(w.errors().empty()) << "closing takes the form's error away";
  ASSERT_EQ(w.store->data().forwards.size(), 1u);
  const auto& saved = w.store->data().forwards.front();
  // The stored values are the cleaned ones: " +8080 " became the number 8080 and " db.internal "
  // lost its outer spaces.
  EXPECT_EQ(saved.bind_host, "127.0.0.1");
  EXPECT_EQ(saved.bind_port, 8080);
  EXPECT_EQ(saved.target, (hosts::ForwardTarget{"db.internal", 5432}));
  EXPECT_EQ(saved.kind, hosts::ForwardKind::Local);
}

// A refused address or port wears the danger border while its error stands, as drawn in
// either theme; no other field does, and the mark goes once the user types there.
TEST(ForwardDialog, TheRefusedAddressOrPortIsMarked) {
  World w;
  // Each case spoils one field of a form that is otherwise valid, so the error and the mark can
  // belong to that field alone. Port 0 is one below the range, and "80a" begins with digits but is
  // not a number.
  const struct {
    const char* field;
    const char* typed;
    const char* error;
  } cases[] = {
      {"forward-bind-host", "local host", "Enter a listening address without spaces"},
      {"forward-bind-port", "0", "The listening port must be a number from 1 to 65535"},
      {"forward-target-host", "db internal", "Enter a destination address without spaces"},
      {"forward-target-port", "80a", "The destination port must be a number from 1 to 65535"},
  };
  const auto marked = shared::testing::marked_refused;
  shared::testing::ThemeForATest theme;
  // Two themes and four cases open eight dialogs over the same window, so every round has to leave
  // no dialog and no error behind for the next.
  for (const bool dark : {false, true}) {
    theme.use(dark);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.field) + (dark ? ", dark" : ", light"));
      QPointer<shared::Dialog> dialog(open_forward_dialog(std::nullopt, false, w.store, &w.window));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      // Valid values go in first and the bad one after them. In the other order, the case's own
      // field would be overwritten with a good value and the save would succeed.
      find<shared::TextInput>(dialog, "forward-bind-port")->setText("8080");
      find<shared::TextInput>(dialog, "forward-target-host")->setText("db");
      find<shared::TextInput>(dialog, "forward-target-port")->setText("5432");
      auto* refused = find<shared::TextInput>(dialog, c.field);
      refused->setText(QString::fromUtf8(c.typed));
      ASSERT_FALSE(marked(refused)) << "not marked before the refusal";
      dialog->footer()->confirm_button()->click();
      // Comparing the whole list also proves that no second error stands beside the expected one.
      ASSERT_EQ(w.errors(), std::vector<QString>{QString::fromUtf8(c.error)});
      EXPECT_TRUE(marked(refused));
      for (auto* input : dialog->findChildren<shared::TextInput*>()) {
        // Inputs that the dialog does not show are passed over; the check is about what the user
        // sees.
        if (input != refused && input->isVisibleTo(dialog)) {
          EXPECT_FALSE(marked(input)) << input->objectName().toStdString() << " is marked too";
        }
      }
      refused->setFocus();
      // End puts the cursor behind the text, so Backspace removes exactly one character. "local
      // host" becomes "local hos", which still has a space in it: the mark goes because the user
      // typed, not because the value became valid.
      QTest::keyClick(refused, Qt::Key_End);
      QTest::keyClick(refused, Qt::Key_Backspace);
      EXPECT_FALSE(marked(refused)) << "typing there answers the refusal";
      dialog->footer()->cancel_button()->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
      // An error still standing here would be counted in the next round, where errors() must hold
      // a single message.
      shared::dismiss_notification(&w.window, shared::kFormErrorId);
    }
  }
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
  // An IPv6 destination is put in brackets, so that the colon before port 22 cannot be read as
  // part of the address.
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
  // The dynamic kind has no fixed destination, so the field is hidden. It is not emptied, as the
  // switch to remote below shows.
  EXPECT_FALSE(target->isVisibleTo(dialog));
  // Only the placeholder follows the kind. The typed port 80 stays, and the explanation goes on
  // showing it.
  EXPECT_EQ(port->placeholderText(), "1080");
  EXPECT_TRUE(
      find<QLabel>(dialog, "forward-explanation")->text().startsWith("Set an app’s SOCKS5 proxy to 0.0.0.0:80"));
  cards->card(1)->click();  // remote
  EXPECT_TRUE(target->isVisibleTo(dialog));
  EXPECT_EQ(target->text(), "fe80::1") << "the destination was kept";
  EXPECT_EQ(port->placeholderText(), "9000");
  // The note for the remote kind comes before the others, hence a check of the start of the text
  // and not of all of it.
  EXPECT_TRUE(notes_of(dialog).startsWith(i18n::localize("forward.dialog.gateway_ports_note")));
  // Keys alone: the cards are one stop and the arrows move the choice.
  cards->card(1)->setFocus();
  // From the remote card at index 1, Left goes to index 0 and checks the local card at once,
  // without Space or Enter. The save below therefore writes the local kind.
  QTest::keyClick(cards->card(1), Qt::Key_Left);
  EXPECT_TRUE(cards->card(0)->isChecked());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), find<QWidget>(dialog, "forward-name")) << "the cards come first";

  port->setText("8081");
  QPointer<shared::Dialog> guard(dialog);
  dialog->footer()->confirm_button()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
  // Still one forward: the edit replaced the record instead of adding a second.
  ASSERT_EQ(w.store->data().forwards.size(), 1u);
  const auto& saved = w.store->data().forwards.front();
  EXPECT_EQ(saved.kind, hosts::ForwardKind::Local);
  EXPECT_EQ(saved.bind_port, 8081);
  // The name and auto start were not touched in the dialog, so they must come through the save
  // unchanged.
  EXPECT_EQ(saved.name, "web");
  EXPECT_TRUE(saved.auto_start);
}

// Whether two colours are the same up to the rounding of their drawing.
bool near(QColor a, QColor b) {
  // Adds up the differences of the three channels and leaves alpha out. A grey of 200 matches one
  // of 208, since 3 × 8 is 24, but not one of 209, which gives 27.
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 24;
}

// From `at`, the first pixel of `colour` stepping by `step`; none before the image ends.
std::optional<QPoint> first_of(const QImage& image, QPoint at, QPoint step, QColor colour) {
  // The starting pixel is tested too. The walk ends only at a match or at the edge of the image,
  // so `step` must not be zero.
  for (QPoint p = at; image.rect().contains(p); p += step)
    if (near(image.pixelColor(p), colour)) return p;
  return std::nullopt;
}

// A long endpoint wraps in its box and shows to its last character: changing that character
// changes what is drawn, and only inside the box's frame (border on the left, right and below).
TEST(ForwardDialog, ALongEndpointIsDrawnWholeInItsBox) {
  // The two ports of a case differ in their last digit alone, as 5432 and 5439 do, so every
  // changed pixel belongs to the last character of the endpoint. The hosts are long and without
  // spaces, which leaves no word gap to wrap at.
  struct Case {
    const char* name;
    const char* host_input;
    const char* host;
    const char* port_input;
    const char* port;
    const char* changed_port;
  } cases[] = {
      {"destination", "forward-target-host", "mydb.c9akciq32lcl.eu-west-1.rds.amazonaws.com", "forward-target-port",
       "5432", "5439"},
      {"listening", "forward-bind-host", "fe80:0000:0000:0000:1234:5678:9abc:def0", "forward-bind-port", "8080",
       "8089"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    auto* dialog = open_forward_dialog(std::nullopt, false, w.store, &w.window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* diagram = dynamic_cast<ForwardDiagram*>(find<QWidget>(dialog, "forward-diagram"));
    ASSERT_NE(diagram, nullptr);
    testing::set_reduced_motion(*diagram, true);  // no dot moving between the two pictures
    find<shared::TextInput>(dialog, c.host_input)->setText(c.host);
    auto* port = find<shared::TextInput>(dialog, c.port_input);
    const auto drawn_with = [&](const char* text) {
      port->setText(text);
      // A change reaches the dialog one layout pass per level; then the dialog fits its height.
      for (int pass = 0; pass < 6; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
      }
      return diagram->grab().toImage();
    };
    const QImage before = drawn_with(c.port);
    const QImage after = drawn_with(c.changed_port);
    // The pixels are compared at equal coordinates, which makes sense only if the new digit did
    // not change the size of the diagram.
    ASSERT_EQ(before.size(), after.size());
    // The scan goes row by row from the top and each difference overwrites the last, so this ends
    // as the rightmost changed pixel of the lowest changed row.
    std::optional<QPoint> lowest;
    for (int y = 0; y < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x)
        if (before.pixel(x, y) != after.pixel(x, y)) lowest = QPoint(x, y);
    ASSERT_TRUE(lowest) << "the port is not drawn";
    const QColor border = shared::kit_style().color("border");
    // Starting from the lowest changed pixel makes the walk down strict: a higher one could meet
    // the frame even if the foot of the digit stuck out below it.
    const auto below = first_of(after, *lowest, {0, 1}, border);
    EXPECT_TRUE(below) << "no frame below the port's line at " << lowest->x() << "," << lowest->y();
    EXPECT_TRUE(first_of(after, *lowest, {-1, 0}, border)) << "no frame on its left";
    EXPECT_TRUE(first_of(after, *lowest, {1, 0}, border)) << "no frame on its right";
  }
}

TEST(ForwardDialog, TheDotFollowsTheClockAndStaysAwayUnderReducedMotion) {
  i18n::set_locale("en");
  // The diagram reads this variable through the clock set below, so adding to `now` moves its time
  // at once and the test never has to sleep.
  auto now = std::chrono::steady_clock::time_point{} + 100s;
  ForwardDiagram diagram;
  testing::set_diagram_clock(diagram, [&] { return now; });
  // Set outright, so that the motion setting of the machine running the test cannot decide the
  // result.
  testing::set_reduced_motion(diagram, false);
  diagram.set_values("127.0.0.1:8080", "db.internal:5432", 0, hosts::ForwardKind::Local);
  EXPECT_EQ(diagram.accessibleName(), "This computer → SSH server → Service");
  diagram.resize(600, 120);
  diagram.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&diagram));
  EXPECT_TRUE(testing::animating(diagram));
  auto dots = diagram.dots_now();
  // At phase 0 the dot already counts as visible but is fully transparent, so it can fade in
  // instead of appearing at once.
  EXPECT_TRUE(dots.tunnel.visible) << "the first frame: the tunnel's dot at its start";
  EXPECT_EQ(dots.tunnel.opacity, 0);
  // 1440 ms is phase 0.4 of a cycle of 3600 ms. By then the tunnel's dot has gone, and the plain
  // one stands at the start of its way.
  now += 1440ms;  // phase 0.4
  dots = diagram.dots_now();
  EXPECT_FALSE(dots.tunnel.visible);
  EXPECT_TRUE(dots.plain.visible);
  EXPECT_EQ(dots.plain.position, 0);
  // Another kind begins the cycle again.
  diagram.set_values("127.0.0.1:9000", "localhost:3000", 1, hosts::ForwardKind::Remote);
  // The clock has not moved since phase 0.4, where this dot was hidden. That it is visible now can
  // only come from the cycle starting over with the new kind.
  EXPECT_TRUE(diagram.dots_now().tunnel.visible);
  EXPECT_EQ(diagram.accessibleName(), "SSH server → This computer → Service");
  testing::set_reduced_motion(diagram, true);
  EXPECT_FALSE(testing::animating(diagram)) << "no frames asked for";
  dots = diagram.dots_now();
  // Reduced motion hides both dots, rather than freezing them where they were.
  EXPECT_FALSE(dots.tunnel.visible || dots.plain.visible);
}

}  // namespace
}  // namespace korvane::forward
