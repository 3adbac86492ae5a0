// Dialogs as the keyboard and the mouse drive them: what Enter, Escape, the close control
// and the footer do, what they return, and the notices they leave behind.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QEvent>
#include <QToolTip>
#include <QTextLayout>
#include <QTextDocument>
#include <QTextBlock>
#include <QMargins>
#include <QHelpEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/elided_label.h"
#include "shared/form_scroll.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/search_select.h"
#include "shared/select.h"
#include "shared/testing/dialog_title.h"
#include "shared/tip.h"
#include "shared/testing/footer_keys.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/notices.h"
#include "shared/testing/widget_testing.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

struct Form {
  QWidget window;
  Dialog* dialog = new Dialog("test-dialog", QStringLiteral("Title"), &window);
  TextInput* name = new TextInput("name");
  TextInput* other = new TextInput("other");
  int confirms = 0;
  int cancels = 0;
  bool accept_confirm = true;

  Form() {
    i18n::set_locale("en");
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(name);
    layout->addWidget(other);
    dialog->set_content(content);
    dialog->set_footer(build_dialog_footer("commit", QStringLiteral("Save")));
    dialog->on_confirm([this] {
      ++confirms;
      return accept_confirm;
    });
    dialog->on_cancel([this] { ++cancels; });
    window.resize(800, 600);
    window.show();
    dialog->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
  }
  QWidget* find(std::string_view id) { return ui::find_element(dialog, id); }
};

// Inputs made before their form are not styled by the event loop while they have no
// place; shown in one, they are.
TEST(Form, InputsWithoutAPlaceWaitToBePolished) {
  std::vector<QWidget*> inputs{new TextInput("line"), new TextArea("area"),
                               new Select("choice", {QStringLiteral("a")}, 0),
                               new SearchSelect("search", QStringLiteral("Choose"), QStringLiteral("Search"))};
  QCoreApplication::sendPostedEvents();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  for (QWidget* input : inputs) {
    EXPECT_FALSE(input->testAttribute(Qt::WA_WState_Polished)) << input->objectName().toStdString();
    layout->addWidget(input);
  }
  window.show();
  for (QWidget* input : inputs)
    EXPECT_TRUE(input->testAttribute(Qt::WA_WState_Polished)) << input->objectName().toStdString();
}

TEST(Dialog, FooterHasCancelThenPrimary) {
  Form f;
  auto* cancel = ui::find_element<QPushButton>(f.dialog, "close");
  auto* commit = ui::find_element<QPushButton>(f.dialog, "commit");
  ASSERT_TRUE(cancel && commit);
  EXPECT_EQ(cancel->text(), "Cancel");
  EXPECT_EQ(commit->text(), "Save");
  EXPECT_LT(cancel->x(), commit->x());
  EXPECT_TRUE(commit->isDefault());
}

TEST(Dialog, FirstFieldHasFocusAndTabFollowsTheForm) {
  Form f;
  EXPECT_EQ(QApplication::focusWidget(), f.name);
  QTest::keyClick(f.name, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.other);
  QTest::keyClick(f.other, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.find("close"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.find("commit"));
}

// A button put before Cancel and one before the primary button, whether they join the
// footer before it goes into its dialog or after: Tab and Shift+Tab walk it as drawn.
TEST(Dialog, TabWalksTheFooterAsDrawn) {
  for (const bool added_late : {false, true}) {
    SCOPED_TRACE(added_late ? "added in the dialog" : "added before");
    QWidget window;
    auto* dialog = new Dialog("test-dialog", QStringLiteral("Title"), &window);
    auto* content = new QWidget;
    (new QVBoxLayout(content))->addWidget(new TextInput("name"));
    dialog->set_content(content);
    auto* footer = build_dialog_footer("commit", QStringLiteral("Save"));
    const auto add = [footer] {
      footer->add_leading_button(new Button("test", QStringLiteral("Test")));
      footer->add_button(new Button("skip", QStringLiteral("Skip"), ButtonVariant::Outline, footer));
    };
    if (!added_late) add();
    dialog->set_footer(footer);
    if (added_late) add();
    ASSERT_TRUE(testing::show_window(window));
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const testing::FooterWalk walk = testing::walk_footer(dialog);
    EXPECT_EQ(walk.drawn, (std::vector<std::string>{"test", "close", "skip", "commit"}));
    EXPECT_EQ(walk.tab, walk.drawn);
    EXPECT_EQ(walk.back, walk.drawn);
    // Into the footer from the form, as from the keyboard.
    ui::find_element(dialog, "name")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(testing::id_of(QApplication::focusWidget()), "test");
  }
}

// Each way out of the dialog, from the first field, and what it leaves.
TEST(Dialog, KeysAndButtonsCloseWithTheirOutcome) {
  struct Case {
    const char* name;
    std::function<void(Form&)> act;
    Dialog::Outcome outcome;
    int confirms, cancels;
  };
  const Case cases[] = {
      {"enter", [](Form& f) { QTest::keyClick(f.name, Qt::Key_Return); }, Dialog::Outcome::Confirmed, 1, 0},
      {"keypad enter", [](Form& f) { QTest::keyClick(f.name, Qt::Key_Enter); }, Dialog::Outcome::Confirmed, 1, 0},
      {"escape", [](Form& f) { QTest::keyClick(f.name, Qt::Key_Escape); }, Dialog::Outcome::Cancelled, 0, 1},
      {"cancel button", [](Form& f) { QTest::mouseClick(f.find("close"), Qt::LeftButton); }, Dialog::Outcome::Cancelled,
       0, 1},
      {"close control", [](Form& f) { QTest::mouseClick(f.find("dialog-close"), Qt::LeftButton); },
       Dialog::Outcome::Cancelled, 0, 1},
      {"primary button", [](Form& f) { QTest::mouseClick(f.find("commit"), Qt::LeftButton); },
       Dialog::Outcome::Confirmed, 1, 0},
      {"enter on focused cancel",
       [](Form& f) {
         f.find("close")->setFocus();
         QTest::keyClick(f.find("close"), Qt::Key_Return);
       },
       Dialog::Outcome::Cancelled, 0, 1},
      {"window close", [](Form& f) { f.dialog->close(); }, Dialog::Outcome::Cancelled, 0, 1},
  };
  for (const auto& c : cases) {
    Form f;
    c.act(f);
    EXPECT_EQ(f.dialog->outcome(), c.outcome) << c.name;
    EXPECT_FALSE(f.dialog->isVisible()) << c.name;
    EXPECT_EQ(f.confirms, c.confirms) << c.name;
    EXPECT_EQ(f.cancels, c.cancels) << c.name;
    EXPECT_EQ(f.dialog->result(), c.outcome == Dialog::Outcome::Confirmed ? QDialog::Accepted : QDialog::Rejected)
        << c.name;
  }
}

// A question without fields, as Enter and Space meet it from where the dialog opens: the
// button drawn as the default (the primary one) is the one Enter presses; where Enter
// declines, so that a yes is never typed, no button is drawn as the default.
TEST(Dialog, TheButtonDrawnAsTheDefaultIsTheOneEnterPresses) {
  struct Case {
    bool enter_declines;
    Qt::Key key;
    Dialog::Outcome outcome;
  };
  const Case cases[] = {
      {false, Qt::Key_Return, Dialog::Outcome::Confirmed},
      {true, Qt::Key_Return, Dialog::Outcome::Cancelled},
      {true, Qt::Key_Enter, Dialog::Outcome::Cancelled},
      {true, Qt::Key_Space, Dialog::Outcome::Cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "declines " << c.enter_declines << " key " << std::hex << int(c.key));
    QWidget window;
    auto* dialog = new Dialog("question", QStringLiteral("Trust?"), &window);
    dialog->set_content(new QLabel(QStringLiteral("A key seen for the first time")));
    dialog->set_footer(build_dialog_footer("trust", QStringLiteral("Trust")));
    if (c.enter_declines) dialog->make_enter_decline();
    window.show();
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const Button* drawn_default = nullptr;
    for (const Button* b : {dialog->footer()->cancel_button(), dialog->footer()->confirm_button()})
      if (b->variant() == ButtonVariant::Primary) drawn_default = b;
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, c.key);
    EXPECT_EQ(dialog->outcome(), c.outcome);
    if (c.enter_declines)
      EXPECT_EQ(drawn_default, nullptr);
    else
      EXPECT_EQ(drawn_default, c.outcome == Dialog::Outcome::Confirmed ? dialog->footer()->confirm_button()
                                                                       : dialog->footer()->cancel_button());
  }
}

// Where Enter declines, the confirm button no longer stands out, yet it stays drawn on the
// footer's muted fill in both themes: its face is not the footer's colour.
TEST(Dialog, AConfirmThatNoLongerLeadsIsStillDrawn) {
  testing::ThemeForATest theme;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    QWidget window;
    window.resize(600, 400);
    auto* dialog = new Dialog("question", QStringLiteral("Trust?"), &window);
    dialog->set_content(new QLabel(QStringLiteral("A key seen for the first time")));
    dialog->set_footer(build_dialog_footer("trust", QStringLiteral("Trust and continue")));
    dialog->make_enter_decline();
    window.show();
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QWidget* footer = dialog->footer();
    const QImage drawn = footer->grab().toImage();
    const QColor under = drawn.pixelColor(2, drawn.height() / 2);
    Button* confirm = dialog->footer()->confirm_button();
    const QPoint face = confirm->mapTo(footer, QPoint(4, confirm->height() / 2));
    const QColor c = drawn.pixelColor(face);
    EXPECT_GE(std::abs(c.red() - under.red()) + std::abs(c.green() - under.green()) + std::abs(c.blue() - under.blue()),
              30)
        << (dark ? "dark" : "light") << " face " << c.name().toStdString() << " on " << under.name().toStdString();
  }
}

// A disabled footer button (a test that runs, nothing to import) still shows its shape on
// the footer's muted fill in both themes: its face or its edge is not the footer's colour.
TEST(Dialog, ADisabledFooterButtonKeepsItsShape) {
  testing::ThemeForATest theme;
  const auto apart = [](const QColor& x, const QColor& y) {
    return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
  };
  for (const bool dark : {false, true}) {
    theme.use(dark);
    QWidget window;
    window.resize(600, 400);
    auto* dialog = new Dialog("import", QStringLiteral("Import"), &window);
    dialog->set_content(new QLabel(QStringLiteral("Nothing found")));
    dialog->set_footer(build_dialog_footer("import-confirm", QStringLiteral("Import 0 hosts")));
    auto* test = new Button("test-connection", QStringLiteral("Test connection"), ButtonVariant::Outline);
    dialog->footer()->add_leading_button(test);
    window.show();
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    for (Button* b : {dialog->footer()->confirm_button(), test}) {
      b->setEnabled(false);
      QApplication::processEvents();
      QWidget* footer = dialog->footer();
      const QImage drawn = footer->grab().toImage();
      const QColor under = drawn.pixelColor(2, drawn.height() / 2);
      const QColor face = drawn.pixelColor(b->mapTo(footer, QPoint(3, b->height() / 2)));
      const QColor edge = drawn.pixelColor(b->mapTo(footer, QPoint(b->width() / 2, 0)));
      EXPECT_GE(std::max(apart(face, under), apart(edge, under)), 30)
          << (dark ? "dark " : "light ") << b->objectName().toStdString() << ": face " << face.name().toStdString()
          << ", edge " << edge.name().toStdString() << " on " << under.name().toStdString();
    }
  }
}

TEST(Dialog, RefusedConfirmKeepsItOpenWithItsNotice) {
  Form f;
  f.accept_confirm = false;
  f.dialog->on_confirm([&f] {
    ++f.confirms;
    push_notification(&f.window, form_error_notification(QStringLiteral("Enter a name.")));
    return false;
  });
  QTest::keyClick(f.name, Qt::Key_Return);
  QTest::keyClick(f.name, Qt::Key_Return);
  EXPECT_TRUE(f.dialog->isVisible());
  EXPECT_EQ(f.dialog->outcome(), Dialog::Outcome::Open);
  EXPECT_EQ(f.confirms, 2);
  // The second notice replaced the first.
  ASSERT_EQ(shared::testing::toasts(notification_area(&f.window)).size(), 1u);
  push_notification(
      &f.window, {NotificationKind::Info, {}, QStringLiteral("unrelated"), std::nullopt, std::chrono::milliseconds(0)});
  QTest::keyClick(f.name, Qt::Key_Escape);
  EXPECT_EQ(f.dialog->outcome(), Dialog::Outcome::Cancelled);
  // Closing takes the form's notice away and leaves the others.
  const auto left = shared::testing::toasts(notification_area(&f.window));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->notification().message, "unrelated");
}

// A form's error stays only while it still holds: it goes once the user changes a field or the
// next commit raises none (the form passed its checks and goes on working), and stays while
// the form only fills its fields itself or a commit finds the fault again. The field it is
// about wears the danger border exactly as long, as drawn, in either theme.
TEST(Dialog, AFormErrorGoesOnceAnsweredAndStaysOtherwise) {
  struct Case {
    const char* what;
    std::function<void(Form&, Checkbox*, Select*)> act;
    bool stays;
  };
  const std::vector<Case> cases{
      {"typing into the field", [](Form& f, Checkbox*, Select*) { QTest::keyClicks(f.name, QStringLiteral("web")); },
       false},
      {"typing into another field",
       [](Form& f, Checkbox*, Select*) { QTest::keyClicks(f.other, QStringLiteral("web")); }, false},
      {"ticking a box", [](Form&, Checkbox* box, Select*) { QTest::mouseClick(box, Qt::LeftButton); }, false},
      {"choosing in a list",
       [](Form&, Checkbox*, Select* list) {
         list->setFocus();
         QTest::keyClick(list, Qt::Key_Down);
       },
       false},
      {"a commit that passes",
       [](Form& f, Checkbox*, Select*) {
         f.name->setText(QStringLiteral("web"));
         QTest::keyClick(f.name, Qt::Key_Return);
       },
       false},
      {"closing the notice",
       [](Form& f, Checkbox*, Select*) {
         for (Toast* t : testing::toasts(notification_area(&f.window)))
           QTest::mouseClick(ui::find_element<QAbstractButton>(t, "notification-close"), Qt::LeftButton);
       },
       false},
      {"the form filling a field", [](Form& f, Checkbox*, Select*) { f.other->setText(QStringLiteral("x")); }, true},
      {"a commit that fails again", [](Form& f, Checkbox*, Select*) { QTest::keyClick(f.name, Qt::Key_Return); }, true},
  };
  testing::ThemeForATest theme;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    const QRgb danger = kit_style().color("danger.background").rgb();
    // The field's left border as drawn.
    const auto border = [](QWidget* field) { return testing::drawn_colour(field, QPoint(0, field->height() / 2)); };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (dark ? ", dark" : ", light"));
      Form f;
      auto* box = new Checkbox("remember", QStringLiteral("Remember"));
      auto* list = new Select("kind", {QStringLiteral("a"), QStringLiteral("b")}, 0);
      f.other->parentWidget()->layout()->addWidget(box);
      f.other->parentWidget()->layout()->addWidget(list);
      f.dialog->fit_to_content();
      QApplication::processEvents();
      ASSERT_NE(border(f.name), danger) << "not marked before the refusal";
      // Open while the work it started runs, as a form that reports its outcome later.
      f.dialog->on_confirm([&f] {
        if (f.name->text().isEmpty())
          push_notification(&f.window, form_error_notification(QStringLiteral("Enter a name."), f.name));
        return false;
      });
      QTest::keyClick(f.name, Qt::Key_Return);
      QApplication::processEvents();
      ASSERT_EQ(testing::readable_notices(&f.window), std::vector<QString>{QStringLiteral("Enter a name.")});
      EXPECT_EQ(border(f.name), danger);
      EXPECT_NE(border(f.other), danger) << "only the field it is about";
      c.act(f, box, list);
      QApplication::processEvents();
      EXPECT_EQ(testing::readable_notices(&f.window),
                c.stays ? std::vector<QString>{QStringLiteral("Enter a name.")} : std::vector<QString>{});
      EXPECT_EQ(border(f.name) == danger, c.stays);
      EXPECT_EQ(f.dialog->outcome(), Dialog::Outcome::Open);
    }
  }
}

// A form's error about another field takes the place of the one before, and the mark moves
// with it; a dialog that closes takes the error and the mark with it.
TEST(Dialog, TheMarkedFieldFollowsTheFormsError) {
  Form f;
  testing::ThemeForATest theme;
  theme.use(false);
  const QRgb danger = kit_style().color("danger.background").rgb();
  const auto border = [](QWidget* field) { return testing::drawn_colour(field, QPoint(0, field->height() / 2)); };
  push_notification(&f.window, form_error_notification(QStringLiteral("Enter a name."), f.name));
  push_notification(&f.window, form_error_notification(QStringLiteral("Enter the other."), f.other));
  QApplication::processEvents();
  EXPECT_EQ(testing::readable_notices(&f.window), std::vector<QString>{QStringLiteral("Enter the other.")});
  EXPECT_NE(border(f.name), danger);
  EXPECT_EQ(border(f.other), danger);
  f.dialog->cancel();
  QApplication::processEvents();
  EXPECT_TRUE(testing::toast_texts(&f.window).empty());
  EXPECT_NE(border(f.other), danger);
}

// Notices over a dialog, its own or its window's, stand in a room below its footer that the
// dialog grows downwards to hold: its fields, buttons and heading keep their size and place
// and lie under none of them, also after the dialog changed its size.
TEST(Dialog, ItsNoticesMoveSqueezeAndCoverNothing) {
  Form f;
  EXPECT_EQ(testing::notice_faults(&f.window, f.dialog), std::vector<std::string>{});

  push_notification(
      f.dialog,
      {NotificationKind::Success, {}, QStringLiteral("Connected"), std::nullopt, std::chrono::milliseconds(0)});
  NotificationArea* area = notification_area(f.dialog);
  QWidget* footer = f.find("dialog-footer");
  ASSERT_NE(footer, nullptr);
  for (QSize size : {f.dialog->size(), f.dialog->size() + QSize(40, 80)}) {
    f.dialog->resize(size);
    QApplication::processEvents();
    ASSERT_TRUE(area->isVisible());
    EXPECT_GE(area->geometry().top(), footer->geometry().bottom());
    EXPECT_LE(area->geometry().bottom(), f.dialog->height());
    EXPECT_GT(area->geometry().right(), f.dialog->width() - kit_style().px(2));
  }
  f.dialog->cancel();
  testing::make_short(&f.window);
  f.dialog->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.dialog));
  EXPECT_EQ(testing::notice_faults(&f.window, f.dialog), std::vector<std::string>{})
      << "over a short window at the screen's bottom edge";
}

// A notice raised for the window while dialogs stand over it is drawn over the one on top,
// where nothing of the program covers it; as each closes, its notices for the window step down
// to the next one, and at last to the window. A dialog's own notice goes with the dialog.
TEST(Dialog, TheWindowsNoticesShowOverTheDialogOnTopAndStayWhenItCloses) {
  QWidget window;
  window.setGeometry(100, 80, 1000, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const auto notice = [](QWidget* over, const char* text) {
    push_notification(
        over, {NotificationKind::Success, {}, QString::fromLatin1(text), std::nullopt, std::chrono::milliseconds(0)});
  };
  const auto drawn_in = [&](const char* text) -> QWidget* {
    for (Toast* t : notification_area(&window)->toasts())
      if (t->notification().message == QLatin1String(text)) return t->window();
    return nullptr;
  };
  const auto close = [](Dialog* dialog) {
    QWidget* control = ui::find_element(dialog, "dialog-close");
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 2000));
  };
  // Both reach over the window's top-right corner, where its toasts would stand.
  const auto open = [](Dialog* dialog, QSize size) {
    dialog->set_content(new QWidget);
    dialog->setMinimumSize(size);
    dialog->open();
  };
  auto* outer = new Dialog("outer", QStringLiteral("Outer"), &window);
  open(outer, {960, 600});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(outer));
  notice(&window, "saved");
  notice(outer, "connected");
  EXPECT_EQ(testing::readable_notices(&window), std::vector<QString>{"saved"});
  EXPECT_EQ(drawn_in("saved"), outer);
  ASSERT_EQ(testing::readable_notices(outer), std::vector<QString>{"connected"});

  auto* inner = new Dialog("inner", QStringLiteral("Inner"), outer);
  open(inner, {900, 400});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(inner));
  notice(&window, "copied");
  EXPECT_EQ(drawn_in("copied"), inner);
  EXPECT_TRUE(testing::readable(notification_area(&window)->toasts().back()));

  close(inner);
  EXPECT_EQ(drawn_in("copied"), outer);
  EXPECT_EQ(testing::readable_notices(&window), (std::vector<QString>{"saved", "copied"}));
  close(outer);
  EXPECT_EQ(drawn_in("saved"), &window);
  EXPECT_EQ(drawn_in("copied"), &window);
  EXPECT_EQ(testing::readable_notices(&window), (std::vector<QString>{"saved", "copied"}));
  EXPECT_TRUE(testing::readable_notices(outer).empty()) << "the dialog's own notice went with it";
  // A run that ends after its dialog closed tells it in the window.
  notice(&window, "deleted");
  EXPECT_EQ(testing::readable_notices(&window), (std::vector<QString>{"saved", "copied", "deleted"}));
}

// A notice already on show when a dialog opens over the corner it stands in moves over the
// dialog, and back into the window when the dialog closes.
TEST(Dialog, TheWindowsNoticesOnShowMoveOverADialogThatOpensOverThem) {
  QWidget window;
  window.setGeometry(100, 80, 1000, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const auto notice = [&](const char* text, std::chrono::milliseconds duration) {
    push_notification(&window, {NotificationKind::Success, {}, QString::fromLatin1(text), std::nullopt, duration});
  };
  notice("saved", std::chrono::milliseconds(0));
  notice("copied", std::chrono::hours(1));
  ASSERT_EQ(testing::readable_notices(&window), (std::vector<QString>{"saved", "copied"}));

  auto* dialog = new Dialog("over", QStringLiteral("Over"), &window);
  dialog->set_content(new QWidget);
  dialog->setMinimumSize({960, 600});
  dialog->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notification_area(&window)->toasts().front()->window() == dialog; }, 2000));
  const auto toasts = notification_area(&window)->toasts();
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts.back()->window(), dialog);
  EXPECT_EQ(testing::readable_notices(&window), (std::vector<QString>{"saved", "copied"}));

  QWidget* control = ui::find_element(dialog, "dialog-close");
  ASSERT_NE(control, nullptr);
  QTest::mouseClick(control, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 2000));
  for (Toast* t : notification_area(&window)->toasts()) EXPECT_EQ(t->window(), &window);
  EXPECT_EQ(testing::readable_notices(&window), (std::vector<QString>{"saved", "copied"}));
}

// A dialog that ends with the widget it belongs to, while a notice of the window stands over
// it, gives that notice back to the window, though a part of the window is going meanwhile.
TEST(Dialog, ADialogEndingWithItsParentGivesTheWindowsNoticeBack) {
  QWidget window;
  window.setGeometry(100, 80, 1000, 700);
  auto* holder = new QWidget(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* dialog = new Dialog("held", QStringLiteral("Held"), holder);
  dialog->set_content(new QWidget);
  dialog->setMinimumSize({900, 500});
  dialog->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  push_notification(
      &window, {NotificationKind::Success, {}, QStringLiteral("saved"), std::nullopt, std::chrono::milliseconds(0)});
  ASSERT_EQ(testing::readable_notices(&window), std::vector<QString>{"saved"});
  delete holder;
  EXPECT_EQ(testing::readable_notices(&window), std::vector<QString>{"saved"});
  // The window still takes notices of its own.
  push_notification(
      &window, {NotificationKind::Success, {}, QStringLiteral("next"), std::nullopt, std::chrono::milliseconds(0)});
  EXPECT_EQ(testing::readable_notices(&window), (std::vector<QString>{"saved", "next"}));
}

// The window being deleted while its dialogs stand open, each with notices of its own and of
// the window over it, and with a notice whose time is still running: everything ends with it,
// and nothing of it is touched afterwards.
TEST(Dialog, AWindowDeletedWithItsDialogsAndTheirNoticesOpenEndsThemAll) {
  for (const bool closed_by_the_user : {false, true}) {
    SCOPED_TRACE(closed_by_the_user ? "closed" : "deleted");
    auto* window = new QWidget;
    window->setGeometry(100, 80, 1000, 700);
    window->setAttribute(Qt::WA_DeleteOnClose, closed_by_the_user);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto notice = [](QWidget* over, const char* text, std::chrono::milliseconds time) {
      push_notification(over, {NotificationKind::Success, {}, QString::fromLatin1(text), std::nullopt, time});
    };
    notice(window, "saved", std::chrono::milliseconds(0));
    auto* outer = new Dialog("outer", QStringLiteral("Outer"), window);
    outer->set_content(new QWidget);
    outer->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(outer));
    notice(outer, "connected", std::chrono::milliseconds(0));
    auto* inner = new Dialog("inner", QStringLiteral("Inner"), outer);
    inner->set_content(new QWidget);
    inner->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inner));
    notice(inner, "copied", std::chrono::milliseconds(0));
    notice(window, "soon gone", std::chrono::milliseconds(50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notification_area(window)->toasts().front()->window() == inner; }, 2000));
    std::vector<QPointer<QWidget>> drawn;
    for (QWidget* w : {window, static_cast<QWidget*>(outer), static_cast<QWidget*>(inner)})
      for (Toast* t : notification_area(w)->toasts()) drawn.emplace_back(t);
    ASSERT_EQ(drawn.size(), 4u);
    QPointer<QWidget> last = inner;
    if (closed_by_the_user)
      window->close();
    else
      delete window;
    QTest::qWait(100);
    EXPECT_TRUE(last.isNull());
    for (const auto& t : drawn) EXPECT_TRUE(t.isNull());
  }
}

// A notice of the window moves over a dialog of the window that takes the focus though it
// stands over nothing modally, and back when the window takes the focus again; a dialog of
// another window never draws it.
TEST(Dialog, TheWindowsNoticesAreReadInTheWindowOfItsFamilyThatHasTheFocus) {
  QWidget window;
  window.setGeometry(100, 80, 1000, 700);
  QWidget other;
  other.setGeometry(100, 900, 600, 400);
  window.show();
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  push_notification(
      &window, {NotificationKind::Success, {}, QStringLiteral("saved"), std::nullopt, std::chrono::milliseconds(0)});
  const auto drawn_in = [&]() -> QWidget* {
    const auto toasts = notification_area(&window)->toasts();
    return toasts.size() == 1 && testing::readable(toasts[0]) ? toasts[0]->window() : nullptr;
  };
  ASSERT_EQ(drawn_in(), &window);

  // Standing over nothing modally, and taking the focus as it shows.
  const auto open_modeless = [](const char* id, QWidget* parent, QSize size) {
    auto* dialog = new Dialog(id, QString::fromLatin1(id), parent);
    dialog->set_content(new QWidget);
    dialog->setMinimumSize(size);
    dialog->setModal(false);
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog)) << id;
    return dialog;
  };
  Dialog* strange = open_modeless("strange", &other, {860, 560});
  QTest::qWait(50);
  EXPECT_EQ(notification_area(&window)->toasts().at(0)->window(), &window);
  strange->close();

  // Small enough to leave the window's corner, where its notices stand, in sight: a dialog
  // of the window stays above it when the window takes the focus.
  Dialog* beside = open_modeless("beside", &window, {480, 300});
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawn_in() == beside; }, 2000));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawn_in() == &window; }, 2000));
}

// A dialog is drawn inside the window it belongs to: no frame or title bar of the window
// manager's, centred over the window, which is dimmed under it until it closes.
void expect_toasts_drawn_whole(QWidget* raised_for) {
  ASSERT_FALSE(testing::toasts(notification_area(raised_for)).empty());
  EXPECT_EQ(testing::cut_notice_texts(raised_for), std::vector<std::string>{});
}

// A notice whose text holds a word too long for a line (an address, a path) breaks the word
// where the line ends and shows it whole: in a dialog's own notices, in the window's notices
// read over a dialog, and in a window's, selectable or leading somewhere, in either language
// and at a large interface font.
TEST(Notices, AWordTooLongForALineIsShownWhole) {
  const QString word =
      QStringLiteral("https://") + QStringLiteral("r2account0123456789").repeated(10) + QStringLiteral(".example.com");
  ASSERT_GE(word.size(), 200);
  const struct {
    const char* locale;
    QString message;
  } texts[] = {{"en", QStringLiteral("Couldn't reach the endpoint (") + word + QStringLiteral(")")},
               {"ja", QStringLiteral("エンドポイントに接続できません（例：") + word + QStringLiteral("）。")}};
  testing::ThemeForATest theme;
  for (const float size : {14.0f, 18.0f}) {
    theme.use(false, size);
    for (const auto& t : texts) {
      SCOPED_TRACE(std::string(t.locale) + " at " + std::to_string(int(size)));
      {
        SCOPED_TRACE("a form's error read over its dialog");
        Form f;
        push_notification(&f.window, form_error_notification(t.message, f.name));
        QApplication::processEvents();
        expect_toasts_drawn_whole(&f.window);
      }
      {
        SCOPED_TRACE("the dialog's own notice, titled and leading somewhere");
        Form f;
        Notification n{NotificationKind::Error, word, t.message, std::nullopt, std::chrono::milliseconds(0)};
        n.on_click = [] {};
        push_notification(f.dialog, n);
        QApplication::processEvents();
        expect_toasts_drawn_whole(f.dialog);
      }
      {
        SCOPED_TRACE("a window's notice");
        QWidget window;
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        push_notification(&window,
                          {NotificationKind::Warning, {}, t.message, std::nullopt, std::chrono::milliseconds(0)});
        QApplication::processEvents();
        expect_toasts_drawn_whole(&window);
      }
    }
  }
}

TEST(Dialog, OpensInsideItsWindowAndDimsItUntilItCloses) {
  Form f;
  const QRect placed(100, 80, 900, 700);
  f.window.setGeometry(placed);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.window.geometry() == placed; }, 5000));
  f.dialog->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.dialog));
  EXPECT_TRUE(f.dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
  const QRect window = f.window.geometry();
  const QRect dialog = f.dialog->geometry();
  EXPECT_TRUE(window.contains(dialog)) << dialog.x() << "," << dialog.y();
  EXPECT_LE(std::abs(dialog.center().x() - window.center().x()), 1);
  EXPECT_LE(std::abs(dialog.center().y() - window.center().y()), 1);
  auto scrims = [&] {
    int n = 0;
    for (auto* child : f.window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      n += child != f.dialog && child->isVisible() && child->geometry() == f.window.rect();
    return n;
  };
  EXPECT_EQ(scrims(), 1);
  f.window.setGeometry(60, 40, 1000, 760);
  EXPECT_TRUE(QTest::qWaitFor([&] { return scrims() == 1; }, 5000)) << "it follows the window's size";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (f.dialog->geometry().center() - f.window.geometry().center()).manhattanLength() <= 2; }, 5000))
      << "the dialog stays centred over the window";
  f.dialog->cancel();
  EXPECT_TRUE(QTest::qWaitFor([&] { return scrims() == 0; }, 5000));
}

// A dialog that grows or shrinks from its own content (a section opened, a line of status
// shown) keeps its top where it stood: what lies above the change, the toggle just clicked
// among it, stays under the pointer. The window moving still takes it along, centred.
TEST(Dialog, GrowingFromItsContentMovesNothingAboveTheChange) {
  Form f;
  // Room on the screen for the grown dialog and the notices' room below it, and in the window.
  const QRect screen = f.window.screen()->availableGeometry();
  const QRect placed(screen.left(), screen.top(), std::min(screen.width(), 800), 400);
  f.window.setGeometry(placed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.window.geometry() == placed; }, 5000));
  QApplication::processEvents();
  auto* section = new QLabel(QStringLiteral("Advanced fields"));
  section->setMinimumHeight(40);
  section->hide();
  f.other->parentWidget()->layout()->addWidget(section);
  f.dialog->fit_to_content();
  QApplication::processEvents();
  const QPoint name_at = f.name->mapToGlobal(QPoint());
  const int height = f.dialog->height();
  for (const bool shown : {true, false}) {
    section->setVisible(shown);
    f.dialog->fit_to_content();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (f.dialog->height() > height) == shown; }, 5000)) << shown;
    QApplication::processEvents();
    EXPECT_EQ(f.name->mapToGlobal(QPoint()), name_at) << (shown ? "opened" : "closed");
  }
  f.window.setGeometry(60, 40, 1000, 760);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (f.dialog->geometry().center() - f.window.geometry().center()).manhattanLength() <= 2; }, 5000))
      << "centred again over the moved window";
}

// Over a short window at the screen's bottom edge, the dialog with a section it does not show yet.
QLabel* stand_low_with_a_hidden_section(Form& f) {
  const QRect screen = f.window.screen()->availableGeometry();
  testing::make_short(&f.window);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.window.geometry().bottom() == screen.bottom(); }, 5000));
  QApplication::processEvents();
  auto* section = new QLabel(QStringLiteral("Advanced fields"));
  section->hide();
  f.other->parentWidget()->layout()->addWidget(section);
  f.dialog->fit_to_content();
  QApplication::processEvents();
  return section;
}

// Standing low on the screen, over a short window at its bottom edge, a dialog that grows from
// its own content gives up the room its notices keep below it before it moves: what lies above
// the change stays where it was. Only growing into the room of the notice to come moves it up,
// by just what keeps that room on the screen, and shrinking again moves it no more.
TEST(Dialog, GrowingNearTheScreensBottomMovesOnlyToStayOnIt) {
  struct Case {
    const char* name;
    bool past_screen;
  };
  for (const Case c : {Case{"into the notices' room", false}, Case{"past the screen", true}}) {
    SCOPED_TRACE(c.name);
    Form f;
    const QRect screen = f.window.screen()->availableGeometry();
    QLabel* section = stand_low_with_a_hidden_section(f);
    const QRect was = f.dialog->geometry();
    const int room = screen.bottom() - was.bottom();
    ASSERT_GT(room, 40) << "the dialog stands low, with the notices' room below it";
    const int kept = kit_style().px(6.5);
    section->setMinimumHeight(c.past_screen ? room + 60 : (room - kept) / 2);
    const QPoint name_at = f.name->mapToGlobal(QPoint());
    section->show();
    f.dialog->fit_to_content();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->height() > was.height(); }, 5000));
    QApplication::processEvents();
    const QRect grown = f.dialog->geometry();
    if (c.past_screen) {
      EXPECT_GT(grown.height() - was.height(), room);
      EXPECT_EQ(grown.bottom(), screen.bottom() - kept) << "moved up just enough to keep a notice's room";
      EXPECT_EQ(f.name->mapToGlobal(QPoint()), name_at - QPoint(0, was.top() - grown.top()));
    } else {
      EXPECT_EQ(grown.top(), was.top());
      EXPECT_GT(grown.bottom(), screen.bottom() - kit_style().px(13)) << "it grew into the notices' room";
      EXPECT_EQ(f.name->mapToGlobal(QPoint()), name_at);
    }
    const QPoint name_grown = f.name->mapToGlobal(QPoint());
    section->hide();
    f.dialog->fit_to_content();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->height() == was.height(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(f.name->mapToGlobal(QPoint()), name_grown) << "closed again";
  }
}

// A dialog that grows from its own content towards the screen's bottom edge stops short of it
// by the room of the notice to come, moving up rather than growing into it; the notice that
// comes then hangs below the footer on the screen and moves nothing, nor does its going.
TEST(Dialog, ANoticeBelowADialogGrownToTheScreensBottomMovesNothing) {
  for (const float font : {14.0f, 18.0f}) {
    SCOPED_TRACE("font " + std::to_string(static_cast<int>(font)));
    testing::ThemeForATest theme;
    theme.use(false, font);
    Form f;
    const QRect screen = f.window.screen()->availableGeometry();
    QLabel* section = stand_low_with_a_hidden_section(f);
    const QRect was = f.dialog->geometry();
    // Shown once to learn what the layout adds to the section's height, then grown to 6 px
    // above the screen's bottom edge.
    section->setMinimumHeight(20);
    section->show();
    f.dialog->fit_to_content();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->height() > was.height(); }, 5000));
    QApplication::processEvents();
    const int shown = f.dialog->height();
    section->setMinimumHeight(20 + screen.bottom() - 6 - f.dialog->geometry().bottom());
    f.dialog->fit_to_content();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->height() > shown; }, 5000));
    QApplication::processEvents();
    const QRect grown = f.dialog->geometry();
    EXPECT_EQ(grown.bottom(), screen.bottom() - kit_style().px(6.5)) << "moved up to keep a notice's room";
    const QSize name_size = f.name->size();
    const QPoint name_at = f.name->mapToGlobal(QPoint());
    const QPoint save_at = f.find("commit")->mapToGlobal(QPoint());

    push_notification(f.dialog, form_error_notification(QStringLiteral("The name is already used by another host "
                                                                       "in this folder. Choose a name of its own."),
                                                        f.name));
    NotificationArea* area = notification_area(f.dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area->toasts().empty() && area->toasts().back()->isVisible(); }, 5000));
    Toast* toast = area->toasts().back();
    QTest::qWait(20);
    QApplication::processEvents();
    EXPECT_FALSE(testing::below_screen(toast)) << "hangs below the screen";
    EXPECT_TRUE(testing::readable(toast));
    EXPECT_EQ(f.dialog->y(), grown.y()) << "the notice moved the dialog";
    EXPECT_EQ(f.find("commit")->mapToGlobal(QPoint()), save_at) << "Save moved from under the pointer";
    EXPECT_EQ(f.name->size(), name_size);
    EXPECT_EQ(f.name->mapToGlobal(QPoint()), name_at);

    testing::dismiss_all_notifications(f.dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->height() == grown.height(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(f.name->mapToGlobal(QPoint()), name_at) << "once the notice has gone";
  }
}

// A notice taller than the room the screen leaves below a dialog that already stands at the
// screen's top (a refusal quoting a long word, at the largest font): the form scrolls in a
// shorter view, below the least height the dialog asked of it if need be, so that the whole
// dialog, its footer and the notice below it are on the screen and nothing is pressed together
// or covered; once the notice has gone the form has its height back.
TEST(Dialog, ANoticeTallerThanTheRoomBelowADialogAtTheScreensTopScrollsItsForm) {
  testing::ThemeForATest theme;
  theme.use(false, 18.0f);
  i18n::set_locale("en");
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  QWidget window;
  window.setGeometry(screen);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* d = new Dialog("test-dialog", QStringLiteral("Title"), &window);
  auto* area = new FormScroll(d);
  auto* form = new QWidget;
  auto* column = new QVBoxLayout(form);
  auto* name = new TextInput("name");
  column->addWidget(name);
  for (int i = 0; i < 30; ++i) column->addWidget(new TextInput("field-" + std::to_string(i)));
  area->setWidget(form);
  d->set_content(area);
  d->set_footer(build_dialog_footer("commit", QStringLiteral("Save")));
  d->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  for (int i = 0; i < 8; ++i) QApplication::processEvents();
  // As the host dialog keeps its form, never shorter than this: the dialog then leaves the
  // screen less than the room it keeps for notices below it.
  area->setMinimumHeight(screen.height() - kit_style().px(8) - (d->height() - area->height()));
  d->fit_to_content();
  for (int i = 0; i < 8; ++i) QApplication::processEvents();
  ASSERT_EQ(d->y(), screen.top()) << "the dialog stands at the screen's top";
  const int height = d->height();
  const int room_below = screen.bottom() - d->geometry().bottom();
  const auto before = testing::drawn_controls(d);
  push_notification(d, form_error_notification(QString::fromUtf8("“") + QString(120, u'w') +
                                                   QString::fromUtf8("” isn’t a host name or IP address"),
                                               name));
  NotificationArea* notices = notification_area(d);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !notices->toasts().empty() && notices->toasts().back()->isVisible(); }, 20000));
  for (int i = 0; i < 8; ++i) QApplication::processEvents();
  Toast* toast = notices->toasts().back();
  ASSERT_GT(toast->height(), room_below) << "the notice is taller than the room the screen left below the dialog";
  EXPECT_TRUE(screen.contains(QRect(d->mapToGlobal(QPoint()), d->size()))) << d->y() << " + " << d->height();
  EXPECT_TRUE(testing::on_the_screen(d->footer()));
  EXPECT_TRUE(testing::readable(toast) && !testing::below_screen(toast))
      << "the notice at " << testing::on_screen(toast).y() << " + " << toast->height();
  EXPECT_EQ(testing::covered_or_resized(d, before), std::vector<std::string>{});
  testing::dismiss_all_notifications(d);
  EXPECT_TRUE(QTest::qWaitFor([&] { return d->height() == height; }, 20000))
      << d->height() << " px high once the notice went, was " << height;
  delete d;
}

// The dialog stands over its window before it is shown: one moved while it is being shown
// is drawn where it was sent, yet on some window managers the toolkit keeps the place it
// had, and the dialog's popups (a select's list, a menu) open away from it.
TEST(Dialog, StandsOverItsWindowWhenItIsShown) {
  QWidget window;
  const QRect placed(100, 80, 900, 700);
  window.setGeometry(placed);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry() == placed; }, 5000));
  auto* dialog = new Dialog("placed-dialog", QStringLiteral("Title"), &window);
  dialog->set_footer(build_dialog_footer("commit", QStringLiteral("Save")));
  struct AtShow : QObject {
    std::optional<QRect> seen;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show && !seen) seen = static_cast<QWidget*>(watched)->geometry();
      return false;
    }
  } at_show;
  dialog->installEventFilter(&at_show);
  dialog->open();
  ASSERT_TRUE(at_show.seen);
  EXPECT_LE((at_show.seen->center() - placed.center()).manhattanLength(), 2)
      << at_show.seen->x() << "," << at_show.seen->y();
  dialog->removeEventFilter(&at_show);
}

TEST(Dialog, ConfirmDeleteRunsOnlyOnConfirm) {
  i18n::set_locale("en");
  QWidget window;
  window.show();
  for (bool confirm : {true, false}) {
    int runs = 0;
    Dialog* d = confirm_delete(
        QStringLiteral("<b>web</b>"), QStringLiteral("Its forwards go too."), [&] { ++runs; }, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Delete “<b>web</b>”?"));
    auto* title = ui::find_element<QLabel>(d, "dialog-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(ui::find_element<QPushButton>(d, "confirm")->text(), "Delete");
    EXPECT_EQ(ui::find_element<QLabel>(d, "dialog-description")->text(), "Its forwards go too.");
    // A prompt without fields starts on its confirm button.
    EXPECT_EQ(QApplication::focusWidget(), ui::find_element(d, "confirm"));
    QPointer<Dialog> guard(d);
    QTest::keyClick(d, confirm ? Qt::Key_Return : Qt::Key_Escape);
    EXPECT_EQ(runs, confirm ? 1 : 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard) << "the prompt deletes itself";
  }
}

// A title that names something long is cut in its middle with "…" inside a dialog that stays
// on the screen, its end still drawn; the whole title is what the cut line tells in its
// tooltip. A short name is drawn whole.
TEST(Dialog, ALongNameInTheTitleIsCutWithAnEllipsis) {
  i18n::set_locale("en");
  QWidget window;
  window.setGeometry(QApplication::primaryScreen()->availableGeometry());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QString long_name = QStringLiteral("build-") + QString(160, u'x') + QStringLiteral("-07");
  for (const QString& name : {QStringLiteral("web"), long_name}) {
    SCOPED_TRACE(name.size());
    QPointer<Dialog> d = confirm_delete(name, QStringLiteral("Its forwards go too."), {}, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QApplication::processEvents();
    const QString whole = QString::fromUtf8("Delete “") + name + QString::fromUtf8("”?");
    const auto title = testing::drawn_title(d);
    EXPECT_EQ(title.whole, whole);
    EXPECT_TRUE(title.inside);
    if (name == long_name) {
      EXPECT_TRUE(title.shown.contains(QChar(0x2026))) << title.shown.toStdString();
      EXPECT_TRUE(title.shown.endsWith(QString::fromUtf8("-07”?"))) << title.shown.toStdString();
    } else {
      EXPECT_EQ(title.shown, whole);
    }
    delete d.data();
  }
}

// The lines a shown tip draws, counted as its label laid them out to paint them.
int tip_lines(QLabel* tip) {
  (void)tip->grab();
  auto* document = tip->findChild<QTextDocument*>();
  if (!document) return 1;
  int lines = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    lines += block.layout() ? block.layout()->lineCount() : 0;
  return lines;
}

// A cut title tells itself whole in its tip: on one line when the line fits the screen, less
// 8 px each side, though Qt would fold it into a box; broken over lines inside the screen when
// it does not.
TEST(Dialog, ACutTitlesTipKeepsItsLineWholeWhenItFits) {
  i18n::set_locale("en");
  QWidget window;
  window.setGeometry(QApplication::primaryScreen()->availableGeometry());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  const QRect inside = screen.marginsRemoved(QMargins(8, 8, 8, 8));
  struct Case {
    QString name;
    bool one_line;
  };
  QString words = QStringLiteral("build");
  const QFontMetrics metrics(QToolTip::font());
  while (metrics.horizontalAdvance(words + QStringLiteral(" of the web")) < inside.width() * 3 / 4)
    words += QStringLiteral(" of the web");
  const Case cases[] = {{words, true}, {QStringLiteral("build-") + QString(260, u'x') + QStringLiteral("-07"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    QPointer<Dialog> d = confirm_delete(c.name, QStringLiteral("Its forwards go too."), {}, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QApplication::processEvents();
    auto* title = ui::find_element<QLabel>(d, "dialog-title");
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(testing::drawn_title(d).shown.contains(QChar(0x2026))) << "the title is cut";
    const QPoint at = title->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, title->mapToGlobal(at));
    QApplication::sendEvent(title, &help);
    QLabel* tip = shown_tip();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(inside.contains(tip->frameGeometry()))
        << tip->frameGeometry().x() << "," << tip->frameGeometry().y() << " " << tip->frameGeometry().width();
    const int lines = tip_lines(tip);
    if (c.one_line)
      EXPECT_EQ(lines, 1) << "a tip " << tip->frameGeometry().width() << " px wide in " << inside.width();
    else
      EXPECT_GT(lines, 1);
    const int drawn = tip->fontMetrics().lineSpacing() * lines;
    EXPECT_LE(tip->contentsRect().height(), drawn + tip->fontMetrics().lineSpacing()) << "no blank lines drawn";
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 20000));
    delete d.data();
  }
}

// A cut text's tip never stands under the pointer: at the screen's bottom (the status bar, the
// compose pane) Qt would take it for the pointer leaving and close it at once. It goes above
// the pointer there, below it elsewhere, inside the screen.
TEST(Dialog, ACutTextsTipStandsClearOfThePointer) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  const QString whole = QStringLiteral("Not connected to build-server: ") + QString(40, u'y');
  for (const bool at_bottom : {true, false}) {
    SCOPED_TRACE(at_bottom ? "at the screen's bottom" : "at its top");
    QWidget window(nullptr, Qt::FramelessWindowHint);
    auto* label = new ElidedLabel("cut-text", whole, &window);
    const int height = label->sizeHint().height() + 4;
    window.setGeometry(screen.left(), at_bottom ? screen.bottom() + 1 - height : screen.top(), 160, height);
    label->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(label->shown_text().endsWith(QChar(0x2026)));
    const QPoint at = label->rect().center();
    const QPoint pointer = label->mapToGlobal(at);
    QHelpEvent help(QEvent::ToolTip, at, pointer);
    QApplication::sendEvent(label, &help);
    QLabel* tip = shown_tip();
    ASSERT_NE(tip, nullptr);
    const QRect drawn = tip->frameGeometry();
    EXPECT_FALSE(drawn.contains(pointer))
        << drawn.y() << "+" << drawn.height() << " over the pointer at " << pointer.y();
    EXPECT_TRUE(screen.contains(drawn));
    EXPECT_EQ(drawn.bottom() < pointer.y(), at_bottom);
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 20000));
  }
}

TEST(Dialog, RenameTabGivesTheTrimmedName) {
  i18n::set_locale("en");
  QWidget window;
  window.show();
  std::optional<QString> got;
  Dialog* d = open_rename_tab_dialog(
      QStringLiteral("old"), QStringLiteral("web-01"), [&](const QString& name) { got = name; }, &window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  auto* input = ui::find_element<QLineEdit>(d, "rename-tab-input");
  ASSERT_TRUE(input);
  EXPECT_EQ(QApplication::focusWidget(), input);
  EXPECT_EQ(input->placeholderText(), "web-01");
  QTest::keyClicks(input, QStringLiteral("  prod  "));  // replaces the selected old name
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(got, QStringLiteral("prod"));
}

// A field that takes the keys in a form that scrolls is brought into sight whole, a text of
// many lines too, whose text cursor alone the toolkit would bring into sight: in a dialog, as
// the window's dialogs hold their forms.
TEST(FormScroll, AFieldThatTakesTheKeysIsShownWhole) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* d = new Dialog("test-dialog", QStringLiteral("Title"), &window);
  auto* area = new FormScroll(d);
  auto* form = new QWidget;
  auto* column = new QVBoxLayout(form);
  auto* first = new TextInput("first");
  auto* notes = new TextArea("notes");
  notes->setFixedHeight(160);
  column->addWidget(first);
  column->addSpacing(400);
  column->addWidget(notes);
  area->setWidget(form);
  d->set_content(area);
  d->set_footer(build_dialog_footer("commit", QStringLiteral("Save")));
  d->setMaximumHeight(360);
  d->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  QApplication::processEvents();
  const auto drawn = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
  ASSERT_FALSE(drawn(area->viewport()).contains(drawn(notes))) << "the text starts in sight";
  notes->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_TRUE(drawn(area->viewport()).contains(drawn(notes)))
      << "the text drawn from " << drawn(notes).top() << " to " << drawn(notes).bottom() << " in a form seen from "
      << drawn(area->viewport()).top() << " to " << drawn(area->viewport()).bottom();
  delete d;
}

// The window under a dialog activated while the dialog stands (the user clicked it): the keys
// the system then sends go to the dialog's field, for a dialog opened over its window and for
// one that holds the whole application, as the credential dialog does.
TEST(Dialog, TheWindowActivatedUnderItGivesTheKeysBackToIt) {
  for (const bool whole_application : {false, true}) {
    SCOPED_TRACE(whole_application ? "application modal" : "window modal");
    QWidget window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<Dialog> d = whole_application ? new Dialog("test-dialog", QStringLiteral("Title"), &window)
                                           : open_rename_tab_dialog(QString(), QStringLiteral("web-01"), {}, &window);
    auto* input = new TextInput("name");
    if (whole_application) {
      auto* content = new QWidget;
      (new QVBoxLayout(content))->addWidget(input);
      d->set_content(content);
      d->set_footer(build_dialog_footer("commit", QStringLiteral("Save")));
      d->setModal(true);
      d->show();
    } else {
      input = ui::find_element<TextInput>(d, "rename-tab-input");
    }
    ASSERT_TRUE(input);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == d->windowHandle(); }, 20000))
        << "the window kept the keys";
    for (const char key : {'x', 'y', 'z'}) QTest::keyClick(QGuiApplication::focusWindow(), key);
    EXPECT_EQ(input->text(), "xyz");
    delete d.data();
  }
}

}  // namespace
}  // namespace korvane::shared
