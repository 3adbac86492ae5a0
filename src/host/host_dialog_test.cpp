// The host dialog as a user drives it, on the offscreen platform: widgets are found by
// their element ids, typed into and clicked; what the store and the keychain then hold is
// checked.
#include "host/host_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/host_form.h"
#include "host/testing/store_fixture.h"
#include "host_store/testing/latched_store.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/testing/widget_testing.h"
#include "shared/notifications.h"
#include "shared/search_select.h"
#include "shared/select.h"
#include "ui/element_id.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/notices.h"
#include "shared/testing/search_select_watch.h"
#include "host_store/testing/secret_fields_watch.h"

namespace korvane::host {
namespace {

using keychain::SecretId;

std::string text_of(const std::optional<base::SecretString>& s) {
  return s ? std::string(s->view()) : "<none>";
}

// Each test gets a shown window, a keychain in memory, a store over it and one dialog at a time in
// `dialog`. The helpers look elements up inside that dialog, so open() or open_quick() has to run
// before find(), type() or click().
struct DialogTest : ::testing::Test {
  QWidget window;
  // Declared before `store`, whose initializer passes it on: members are initialized in the order
  // they are declared. Tests read it directly to see what a commit has written.
  std::shared_ptr<keychain::MemoryCredentialStore> secrets = std::make_shared<keychain::MemoryCredentialStore>();
  std::shared_ptr<testing::StoreFixture> store = std::make_shared<testing::StoreFixture>(secrets);
  // Turns null when the dialog is deleted, whether it deletes itself after closing or a test does
  // it, which is what lets the destructor and notice() ask whether there is still one.
  QPointer<shared::Dialog> dialog;
  // The ids handed to the context's callback, in the order they came; the quick connect test reads
  // them to see which host was to be opened.
  std::vector<hosts::Id> opened;

  DialogTest() {
    // The expected texts are the English ones, so the locale is set anew for each test of the
    // fixture.
    i18n::set_locale("en");
    window.resize(1000, 800);
    window.show();
  }
  ~DialogTest() override {
    // Done in the destructor's body, while the members still exist. They are destroyed in reverse
    // order, so `opened`, which the dialog's callback writes to, would otherwise go before
    // `window`, the dialog's parent.
    if (dialog) delete dialog;
  }
  HostDialogContext context() {
    return {store->editor, nullptr, [this](hosts::Id id) { opened.push_back(id); }};
  }
  HostForm* open(HostFormStart start = {}) {
    // This replaces the pointer without deleting an earlier dialog, and the destructor deletes
    // just the last one. A test that opens several closes or deletes each before the next.
    dialog = open_host_dialog(context(), start, &window);
    // Clicks, focus and visibility are meaningful once the window is on the screen, so both ways
    // of opening wait for that.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return form();
  }
  HostForm* open_quick() {
    dialog = open_temporary_connection_dialog(context(), {}, &window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return form();
  }
  // Looked up at each call, so the functions in a table of cases, which receive the test alone,
  // reach the form of the dialog open at that moment.
  HostForm* form() { return ui::find_element<HostForm>(dialog, "host-form"); }
  template <class T = QWidget>
  T* find(std::string_view id) {
    // A missing id is reported with its name, yet the null is still returned: ASSERT_TRUE cannot
    // be used in a function that returns a value.
    T* w = ui::find_element<T>(dialog, id);
    EXPECT_TRUE(w) << id;
    return w;
  }
  void type(std::string_view id, const QString& text) {
    auto* input = find<QLineEdit>(id);
    input->setFocus();
    // Selecting first makes the typing replace what is there. The port starts as "22", so typing
    // "2222" without this would leave "222222".
    input->selectAll();
    QTest::keyClicks(input, text);
  }
  void click(std::string_view id) {
    auto* button = find<QAbstractButton>(id);
    // A button in a hidden section fails the test here instead of being clicked unseen. The ASSERT
    // leaves this helper, not the test that called it, so the test goes on to its next line.
    ASSERT_TRUE(button->isVisibleTo(dialog)) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Closed dialogs delete themselves on the next turn of the event loop.
  bool closed() {
    // Sent by hand because the event posted by deleteLater() is not handled by a plain
    // processEvents() call. Without it a dialog that has closed would still count as open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Tests read the store and the keychain straight after closed(), so the store is settled
    // before the answer is given. They also use closed() the other way round, to show that a
    // refused commit left the dialog open.
    store->settle();
    return shared::testing::closed(dialog);
  }
  // Asks ui::find_element directly and not find(), as an element that was not made yet simply
  // counts as not shown. "host-route-3" under Telnet is such a case, and looking for it must not
  // fail the test.
  bool shown(std::string_view id) {
    QWidget* w = ui::find_element(dialog, id);
    return w && w->isVisibleTo(dialog);
  }
  // The message of the last toast in the dialog's notification area, or an empty string when there
  // is no toast or the dialog is gone. The latter lets tests append it to the check that the
  // dialog closed.
  QString notice() {
    if (!dialog) return {};
    auto toasts = shared::testing::toasts(shared::notification_area(dialog));
    return toasts.empty() ? QString() : toasts.back()->notification().message;
  }
  // Runs the event loop until the saved secret has been read, for ten seconds at most. The result
  // of the wait is dropped because the ASSERT after it reports a timeout.
  void wait_loaded(SecretFields* fields) {
    (void)QTest::qWaitFor([&] { return fields->loaded(SecretFields::Input::Secret); }, 10000);
    ASSERT_TRUE(fields->loaded(SecretFields::Input::Secret));
  }
  // Puts the host straight into the store, past the dialog, so no password is written for it. The
  // result of add_host is dereferenced, so the values given have to be ones it accepts.
  hosts::Id add_ssh(std::string name, std::string address, std::uint16_t port = 22, std::string user = "root") {
    hosts::HostInput in;
    in.name = std::move(name);
    in.address = std::move(address);
    in.port = port;
    in.username = std::move(user);
    return store->edit([&](hosts::HostData& d) { return *hosts::add_host(d, in); });
  }
};

TEST_F(DialogTest, CreatesAnSshHostWithItsPasswordInTheKeychain) {
  HostForm* f = open();
  EXPECT_EQ(dialog->windowTitle(), "New host");
  EXPECT_EQ(find<QAbstractButton>("commit")->text(), "Create");
  // A new host starts with the cursor in its name, although the name may stay empty, as it does
  // here.
  EXPECT_EQ(QApplication::focusWidget(), f->name);
  type("host-address", "db.example.lan");
  type("host-port", "2222");
  type("host-user", "admin");
  // The spaces at both ends are part of the password and have to reach the keychain as typed; the
  // last check compares them too.
  type("host-password", " s3cret ");
  EXPECT_TRUE(shown("host-password"));
  click("commit");
  ASSERT_TRUE(closed()) << notice().toStdString();
  ASSERT_EQ(store->data().hosts.size(), 1u);
  const auto& h = store->data().hosts[0];
  // No name was typed, so the host is saved under its address.
  EXPECT_EQ(h.name, "db.example.lan");
  EXPECT_EQ(h.address, "db.example.lan");
  EXPECT_EQ(h.port, 2222);
  EXPECT_EQ(h.username, "admin");
  // The entry is keyed by user, address and port together. With the port typed as 2222, looking
  // under port 22 would find nothing.
  EXPECT_EQ(text_of(*secrets->get(SecretId::password("admin", "db.example.lan", 2222))), " s3cret ");
}

TEST_F(DialogTest, FailedCheckKeepsEverythingAndOpensTheAdvancedBoxForADelay) {
  HostForm* f = open();
  type("host-address", "db.lan");
  type("host-password", "pw");
  // The box is null until Advanced is first opened, hence the test of the pointer before the one
  // of its visibility.
  EXPECT_FALSE(f->view.advanced_box && f->view.advanced_box->isVisibleTo(dialog));
  // Set on the input itself and not through type(): while the Advanced box has not been made, the
  // input has no parent and cannot be found by its id in the dialog.
  f->line_delay->setText("5ms");
  click("commit");
  ASSERT_FALSE(closed());
  EXPECT_EQ(notice(), "The line delay must be a whole number from 0 to 10000");
  EXPECT_TRUE(f->view.advanced_box->isVisibleTo(dialog));
  // A refusal leaves the typed password in place, so the user can correct the delay and commit
  // again.
  EXPECT_EQ(f->password->secret_input()->text(), "pw");
  EXPECT_TRUE(store->data().hosts.empty());

  // With the delay cleared, the address is the one bad value left, so the second notice can be
  // about nothing else.
  f->line_delay->clear();
  type("host-address", "bad host");
  click("commit");
  EXPECT_EQ(notice(), "“bad host” isn’t a host name or IP address");
  EXPECT_TRUE(store->data().hosts.empty());
}

// A refused field wears the danger border while its error stands, as drawn in either theme, in
// the new host and the Quick connect dialogs: only that field, and only until the user answers.
TEST_F(DialogTest, TheFieldARefusalIsAboutIsMarkedWhileItsErrorStands) {
  // One row per refusal: `fill` brings a fresh form to the point where exactly one field is wrong,
  // and `message` is the notice the commit then has to show.
  struct Case {
    const char* what;
    bool quick;
    std::function<void(DialogTest&)> fill;
    // A pointer to the member and not to an input, because the form, and with it the input, is
    // made anew for each case.
    shared::TextInput* HostForm::*field;
    const char* message;
  };
  // An empty address is itself refused, as the first rows show. The rows about a port, a delay or
  // a proxy therefore type a good address first, so that the commit gets as far as the field they
  // mean.
  const Case cases[] = {
      {"an empty address", false, [](DialogTest&) {}, &HostForm::address, "Enter an address"},
      {"an empty address to connect to", true, [](DialogTest&) {}, &HostForm::address, "Enter an address"},
      {"a refused address", false, [](DialogTest& t) { t.type("host-address", "bad host"); }, &HostForm::address,
       "“bad host” isn’t a host name or IP address"},
      {"port 0", false,
       [](DialogTest& t) {
         t.type("host-address", "db.lan");
         t.type("host-port", "0");
       },
       &HostForm::port, "The port must be a number from 1 to 65535"},
      {"a line delay", false,
       [](DialogTest& t) {
         t.type("host-address", "db.lan");
         t.form()->line_delay->setText("5ms");
       },
       &HostForm::line_delay, "The line delay must be a whole number from 0 to 10000"},
      {"a proxy port", false,
       [](DialogTest& t) {
         t.type("host-address", "db.lan");
         // Choosing the proxy route makes its inputs part of the dialog; before this click the two
         // type() calls below would not find them.
         t.click("host-route-2");
         t.type("host-proxy-host", "proxy.lan");
         t.type("host-proxy-port", "x");
       },
       &HostForm::proxy_port, "The proxy port must be a number from 1 to 65535"},
      {"a serial port", false, [](DialogTest& t) { t.click("host-protocol-2"); }, &HostForm::serial_device,
       "Enter a serial port"},
  };
  shared::testing::ThemeForATest theme;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    const auto marked = shared::testing::marked_refused;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (dark ? ", dark" : ", light"));
      c.quick ? open_quick() : open();
      c.fill(*this);
      // Taken after `fill` has run, from the form now open, and used for all the checks of this
      // round.
      shared::TextInput* refused = form()->*c.field;
      // Checked before the commit too, so that a border which is there all the time cannot pass
      // for one the refusal put on.
      ASSERT_FALSE(marked(refused)) << "not marked before the refusal";
      click("commit");
      ASSERT_FALSE(closed());
      EXPECT_EQ(notice(), c.message);
      EXPECT_TRUE(marked(refused));
      // Inputs in hidden sections are passed over; of those the user can see, just the refused one
      // may wear the mark.
      for (auto* input : form()->findChildren<shared::TextInput*>()) {
        if (input != refused && input->isVisibleTo(dialog)) {
          EXPECT_FALSE(marked(input)) << input->objectName().toStdString() << " is marked too";
        }
      }
      // The user answers elsewhere in the form: the error goes, and its mark with it.
      type("host-name", "web");
      EXPECT_EQ(notice(), "");
      EXPECT_FALSE(marked(refused));
      // Seven cases in two themes open fourteen dialogs within one test, so each is deleted before
      // `dialog` is pointed at the next.
      delete dialog;
    }
  }
}

// A notice stands in the dialog's room for notices, below its footer: it covers no field, the
// name at the top neither, and the form keeps its size while the notice shows and once it
// goes. So does a notice the window showed before the dialog opened, which moves over the
// dialog.
TEST_F(DialogTest, ANoticeCoversNoFieldOfTheForm) {
  // The two rounds differ in where the notice comes from: in the first the commit of an empty form
  // raises it, in the second it is pushed to the window before the dialog exists.
  for (const bool raised_before : {false, true}) {
    SCOPED_TRACE(raised_before ? "raised over the window before" : "the form's own check");
    if (raised_before)
      shared::push_notification(&window, {shared::NotificationKind::Info,
                                          {},
                                          QStringLiteral("Copied to the clipboard"),
                                          "copied",
                                          std::chrono::milliseconds(0)});
    HostForm* f = open();
    auto* form_view = find<QScrollArea>("host-form-scroll")->viewport();
    if (!raised_before) click("commit");
    QApplication::processEvents();
    QApplication::processEvents();
    // What the dialog draws, whichever window raised it.
    std::vector<shared::Toast*> drawn;
    // Looks at the children of the area and skips hidden toasts. Exactly one has to remain, so a
    // notice that moves over from the window must not be drawn twice either.
    for (QObject* child : shared::notification_area(dialog)->children())
      if (auto* t = dynamic_cast<shared::Toast*>(child); t && t->isVisible()) drawn.push_back(t);
    ASSERT_EQ(drawn.size(), 1u);
    shared::Toast* toast = drawn.front();
    EXPECT_EQ(toast->notification().message, raised_before ? "Copied to the clipboard" : "Enter an address");
    EXPECT_TRUE(shared::testing::readable(toast));
    const QRect at = shared::testing::on_screen(toast);
    EXPECT_FALSE(at.intersects(shared::testing::on_screen(f->name)));
    EXPECT_FALSE(at.intersects(shared::testing::on_screen(form_view)));
    // Taken while the notice is showing and compared after it was closed: if the notice took its
    // room from the form, the view would grow again once it went.
    const int beside_notice = form_view->height();
    QTest::mouseClick(ui::find_element<QAbstractButton>(toast, "notification-close"), Qt::LeftButton);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(form_view->height(), beside_notice);
    delete dialog;
  }
}

TEST_F(DialogTest, ProtocolSwitchChangesDefaultPortsOnlyAndKeepsTypedFields) {
  HostForm* f = open();
  type("host-address", "sw1.lan");
  type("host-user", "ops");
  click("host-protocol-1");
  // The port still held "22", a default, so it follows the protocol to "23", and back to "22" on
  // the return to SSH.
  EXPECT_EQ(f->port->text(), "23");
  EXPECT_FALSE(shown("host-user"));
  EXPECT_TRUE(shown("host-telnet-auto-login"));
  click("host-protocol-0");
  EXPECT_EQ(f->port->text(), "22");
  EXPECT_EQ(f->username->text(), "ops");
  type("host-port", "2222");
  click("host-protocol-1");
  // "2222" is neither default, so it counts as the user's own and stays; the placeholder alone
  // changes to the Telnet port.
  EXPECT_EQ(f->port->text(), "2222");
  EXPECT_EQ(f->port->placeholderText(), "23");
  click("host-protocol-2");
  EXPECT_FALSE(shown("host-address"));
  EXPECT_FALSE(shown("host-route"));
  EXPECT_TRUE(shown("host-serial-device"));
  // A serial host shows no address, but the field is hidden and not cleared, so going back to SSH
  // or Telnet would bring the text back.
  EXPECT_EQ(f->address->text(), "sw1.lan");
}

// The route options are numbered by position: 0 is direct, 1 jump hosts, 2 a proxy and 3 a proxy
// command. Each route's inputs live as long as the form, whichever route is shown.
TEST_F(DialogTest, RouteSwitchesKeepWhatWasTyped) {
  HostForm* f = open();
  click("host-route-2");
  EXPECT_TRUE(shown("host-proxy-host"));
  type("host-proxy-host", "proxy.lan");
  type("host-proxy-port", "3128");
  click("host-route-3");
  EXPECT_FALSE(shown("host-proxy-host"));
  type("host-proxy-command", "nc %h %p");
  click("host-route-0");
  EXPECT_FALSE(f->view.route_box->isVisibleTo(dialog));
  click("host-route-2");
  EXPECT_EQ(f->proxy_host->text(), "proxy.lan");
  EXPECT_EQ(f->proxy_port->text(), "3128");
  click("host-route-3");
  EXPECT_EQ(f->proxy_command->text(), "nc %h %p");
  // Telnet offers no proxy command; switching to it from there goes direct.
  click("host-protocol-1");
  // Position 3 was chosen before the switch, and Telnet offers three routes, 0 to 2. The route has
  // to change with the protocol or the form would hold one it cannot show.
  EXPECT_EQ(f->route, FormRoute::Direct);
  EXPECT_FALSE(shown("host-route-3"));
}

// The first host is used in both ways that lock a protocol, as a jump host of "a" and "b" and by a
// port forward. The reason shown names the 2 hosts, since jump use is looked at before forwards.
TEST_F(DialogTest, LockedProtocolNamesItsReason) {
  const hosts::Id gw = add_ssh("gw", "gw.lan");
  for (const char* name : {"a", "b"}) {
    hosts::HostInput in;
    in.name = name;
    in.address = std::string(name) + ".lan";
    in.route = hosts::RouteJump{{gw}};
    ASSERT_TRUE(store->edit([&](hosts::HostData& d) { return hosts::add_host(d, in); }));
  }
  hosts::ForwardDraft forward;
  forward.host_id = gw;
  forward.bind_port = 8080;
  forward.target = hosts::ForwardTarget{"db", 5432};
  ASSERT_TRUE(store->edit([&](hosts::HostData& d) { return hosts::add_forward(d, forward); }));
  HostForm* f = open({.host = gw});
  for (const char* id : {"host-protocol-1", "host-protocol-2"}) {
    auto* option = find<QAbstractButton>(id);
    EXPECT_FALSE(option->isEnabled());
    EXPECT_EQ(option->toolTip(), "2 hosts use it as a jump host, so it stays SSH");
  }
  // The protocol in use is not locked, so it carries no reason.
  EXPECT_TRUE(find<QAbstractButton>("host-protocol-0")->toolTip().isEmpty());
  // Called directly, past the disabled buttons, to show that the form itself also refuses the
  // change.
  f->select_protocol(1);
  EXPECT_EQ(f->protocol, FormProtocol::Ssh);

  dialog->close();
  const hosts::Id only_forward = add_ssh("fw", "fw.lan");
  // The same forward on a host nobody jumps through: now the forward is the reason, in the
  // singular form for a count of 1.
  forward.host_id = only_forward;
  ASSERT_TRUE(store->edit([&](hosts::HostData& d) { return hosts::add_forward(d, forward); }));
  open({.host = only_forward});
  EXPECT_EQ(find<QAbstractButton>("host-protocol-2")->toolTip(), "1 port forward goes via it, so it stays SSH");
}

TEST_F(DialogTest, EditReopensWhatWasSavedAndTheNextConnectionNote) {
  HostForm* f = open();
  type("host-name", "web");
  type("host-address", "web.lan");
  click("host-auth-source-2");
  EXPECT_TRUE(shown("host-no-password-note"));
  EXPECT_FALSE(shown("host-password"));
  click("host-advanced");
  // A leading plus sign is accepted; the delay is saved as the number 5 and shown again as "5".
  type("host-character-delay", "+5");
  f->backspace->setCurrentIndex(1);
  click("host-legacy-algorithms");
  // The blank lines at both ends and the carriage return are gone when the host is reopened, while
  // the break between the two commands stays: "cd /srv\nls".
  f->login_commands->setPlainText("\n\ncd /srv\r\nls\n\n");
  click("commit");
  ASSERT_TRUE(closed()) << notice().toStdString();
  const hosts::Id id = store->data().hosts.at(0).id;

  f = open({.host = id, .open_connections = true});
  EXPECT_EQ(dialog->windowTitle(), "Edit host");
  EXPECT_EQ(find<QAbstractButton>("commit")->text(), "Save");
  EXPECT_EQ(f->name->text(), "web");
  EXPECT_EQ(f->auth, FormAuth::NoPassword);
  // The box opens by itself because the saved host has settings that differ from the defaults, the
  // character delay of 5 among them.
  EXPECT_TRUE(f->advanced_open);
  EXPECT_EQ(f->character_delay->text(), "5");
  // A delay of 0 is shown as an empty field, not as "0".
  EXPECT_EQ(f->line_delay->text(), "");
  EXPECT_EQ(f->backspace->selected(), 1);
  EXPECT_TRUE(find<shared::Checkbox>("host-legacy-algorithms")->isChecked());
  EXPECT_EQ(f->login_commands->toPlainText(), "cd /srv\nls");
  EXPECT_TRUE(f->view.next_connection_note->isVisibleTo(dialog));
  click("host-protocol-1");
  // Telnet hides the option without resetting it, so the return to SSH below finds it still
  // checked.
  EXPECT_FALSE(shown("host-legacy-algorithms"));
  click("host-protocol-0");
  EXPECT_TRUE(find<shared::Checkbox>("host-legacy-algorithms")->isChecked());
}

// The telnet password's placeholder says what an empty field does; the dialog as it opens
// shows it whole in each language, beside the eye button.
TEST_F(DialogTest, TheTelnetPasswordShowsItsWholePlaceholder) {
  // The dialog is opened again for each language, as its texts are looked up while it is being
  // built.
  for (const char* locale : {"en", "ja", "zh-CN"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    open();
    click("host-protocol-1");
    click("host-telnet-auto-login");
    auto* input = find<QLineEdit>("host-telnet-password");
    ASSERT_TRUE(input && input->isVisible() && input->text().isEmpty());
    QCoreApplication::processEvents();
    // The room for the text ends where the first visible child in the right half of the input
    // begins, which is the eye button, or at the input's own edge if there is none.
    int end = input->width();
    for (auto* side : input->findChildren<QWidget*>())
      if (side->isVisible() && side->x() > input->width() / 2) end = std::min(end, side->x());
    // The input is empty, so the place of its cursor is where the placeholder starts. The text
    // must be no wider than the distance from there to `end`.
    const int start = input->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    EXPECT_LE(input->fontMetrics().horizontalAdvance(input->placeholderText()), end - start)
        << input->placeholderText().toStdString();
    delete dialog;
  }
  // The locale is global and outlives the test, and the fixture sets it back for its own tests
  // alone.
  i18n::set_locale("en");
}

TEST_F(DialogTest, TelnetHostWithRulesAndATypedLogin) {
  HostForm* f = open();
  click("host-protocol-1");
  type("host-address", "switch.lan");
  click("host-telnet-auto-login");
  type("host-telnet-user", "admin");
  type("host-telnet-password", "tpw");
  EXPECT_TRUE(f->view.keychain_note->isVisibleTo(dialog));
  click("host-advanced");
  EXPECT_TRUE(shown("host-login-rules-empty"));
  click("host-login-rule-add");
  EXPECT_EQ(QApplication::focusWidget(), f->login_rules.at(0).expect.data());
  click("host-login-rule-add");
  ASSERT_EQ(f->login_rules.size(), 2u);
  // Keys are handed out in the order rows are added and are part of the element ids. They stay
  // with their row when it moves, so they do not tell its position.
  EXPECT_EQ(f->login_rules[0].row_key, 0u);
  EXPECT_EQ(f->login_rules[1].row_key, 1u);
  EXPECT_NE(f->login_rules[0].rule_id, f->login_rules[1].rule_id);
  EXPECT_EQ(f->login_rules[0].rule_id.size(), 8u);
  // The first row cannot go up and the last cannot go down; with two rows that is one disabled
  // button on each.
  EXPECT_FALSE(find("host-login-rule-up-0")->isEnabled());
  EXPECT_FALSE(find("host-login-rule-down-1")->isEnabled());
  type("host-login-rule-expect-0", "#");
  type("host-login-rule-send-0", "terminal length 0");
  type("host-login-rule-expect-1", "Password:");
  type("host-login-rule-send-1", "enable-pw");
  click("host-login-rule-hidden-1");
  EXPECT_EQ(f->login_rules[1].send->echoMode(), QLineEdit::Password);
  click("host-login-rule-up-1");
  // The password rule, key 1, now stands first, so it is rule 0 in what the commit saves below.
  EXPECT_EQ(f->login_rules[0].row_key, 1u);
  click("commit");
  ASSERT_TRUE(closed()) << notice().toStdString();
  const auto& h = store->data().hosts.at(0);
  EXPECT_TRUE(h.is_telnet());
  EXPECT_EQ(h.port, 23);
  EXPECT_EQ(h.username, "admin");
  ASSERT_EQ(h.login_rules.size(), 2u);
  EXPECT_TRUE(h.login_rules[0].hidden);
  // The text of a hidden rule does not go into the saved host: the field is empty there, and the
  // text is in the keychain under the host's public id and the rule's own id.
  EXPECT_EQ(h.login_rules[0].send, "");
  EXPECT_EQ(h.login_rules[1].send, "terminal length 0");
  EXPECT_EQ(text_of(*secrets->get(SecretId::login_rule(h.public_id, h.login_rules[0].rule_id))), "enable-pw");
  EXPECT_EQ(text_of(*secrets->get(SecretId::password("admin", "switch.lan", 23))), "tpw");

  // Reopened: the hidden rule's text stays in the keychain and saving keeps it.
  f = open({.host = h.id});
  EXPECT_TRUE(f->telnet_auto_login);
  ASSERT_EQ(f->login_rules.size(), 2u);
  // The send field comes up empty though a text is saved. This flag tells the two apart, so that
  // saving without a change does not erase the text.
  EXPECT_TRUE(f->login_rules[0].text_kept);
  EXPECT_EQ(f->login_rules[0].send->text(), "");
  wait_loaded(f->telnet_password);
  EXPECT_EQ(f->telnet_password->secret_input()->text(), "tpw");
  // In a reopened form keys follow the saved order from 0 again. The hidden rule was saved first
  // and has key 0, so key 1 is now the "terminal length 0" rule.
  click("host-login-rule-remove-1");
  click("commit");
  ASSERT_TRUE(closed()) << notice().toStdString();
  EXPECT_EQ(store->data().hosts.at(0).login_rules.size(), 1u);
  EXPECT_EQ(text_of(*secrets->get(SecretId::login_rule(h.public_id, store->data().hosts.at(0).login_rules[0].rule_id))),
            "enable-pw");
}

// Sections and route bodies are made when first shown; Tab still walks the form from top
// to bottom, each segmented choice once, and on to the footer.
TEST_F(DialogTest, TabFollowsTheFormAfterSectionsAreMadeLater) {
  struct Case {
    const char* name;
    bool proxy_route;
    // The names in the order Tab should reach them. Of each segmented choice just the selected
    // option appears, so the proxy route gives "host-route-2" and not four stops.
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"as opened",
       false,
       {"host-name", "host-protocol-0", "host-address", "host-port", "host-auth-source-0", "host-user", "host-password",
        "host-group", "host-route-0", "host-notes-input", "host-advanced", "close", "commit"}},
      {"proxy route",
       true,
       {"host-name", "host-protocol-0", "host-address", "host-port", "host-auth-source-0", "host-user", "host-password",
        "host-group", "host-route-2", "host-proxy-kind", "host-proxy-host", "host-proxy-port", "host-proxy-user",
        "host-proxy-password", "host-notes-input", "host-advanced", "close", "commit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostForm* f = open();
    if (c.proxy_route) {
      // The proxy inputs are made now, after the fields below them. Going to the credential and
      // back also makes that section late, and neither may disturb the order.
      f->select_route(2);
      f->select_auth(1);
      f->select_auth(0);
    }
    std::vector<std::string> order;
    // The bound ends the walk if the focus goes round without reaching the commit button; the
    // longer of the two lists has 18 stops.
    for (int i = 0; i < 30 && QApplication::focusWidget(); ++i) {
      order.push_back(QApplication::focusWidget()->objectName().toStdString());
      if (order.back() == "commit") break;
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, c.order);
    delete dialog;
  }
}

// Tab from the footer wraps to the first field and Shift+Tab from the footer to the last;
// the form scrolls to them, as it does for moves between its fields.
TEST_F(DialogTest, TabFromTheFooterScrollsTheFormToTheField) {
  open();
  click("host-advanced");
  auto* area = find<QScrollArea>("host-form-scroll");
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the open advanced box makes the form scroll";
  // Stricter than the fixture's helper of the same name: the field's whole rectangle, in the
  // viewport's coordinates, has to lie inside the viewport.
  const auto shown = [&](std::string_view id) {
    QWidget* field = find(id);
    const QRect in_viewport(field->mapTo(area->viewport(), QPoint(0, 0)), field->size());
    return area->viewport()->rect().contains(in_viewport);
  };
  // Scrolled to the far end first, so the name is out of view and has to be brought back by the
  // move of the focus. The second half does the same from the top.
  bar->setValue(bar->maximum());
  find("commit")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), find("host-name"));
  EXPECT_TRUE(shown("host-name"));
  find("close")->setFocus();
  bar->setValue(0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), find("host-character-delay"));
  EXPECT_TRUE(shown("host-character-delay"));
}

// A group name wider than the dialog is cut inside the select instead of widening the
// form past its scroll area, which cut every field's right side.
TEST_F(DialogTest, LongGroupNameKeepsTheFormInItsDialog) {
  // 120 wide letters, far more than the dialog has room for, with no space at which they could
  // wrap.
  const hosts::Id group =
      store->edit([](hosts::HostData& d) { return hosts::add_group(d, std::string(120, 'W'), std::nullopt); });
  hosts::HostInput in;
  in.name = "web";
  in.address = "web.lan";
  in.group_id = group;
  HostForm* f = open({.host = store->edit([&](hosts::HostData& d) { return *hosts::add_host(d, in); })});
  QApplication::processEvents();
  // The form is exactly as wide as the viewport; a wider one would have its right side cut, as the
  // area shows no more than that.
  EXPECT_EQ(f->width(), find<QScrollArea>("host-form-scroll")->viewport()->width());
  // The whole name is still the select's text: it is shortened in the drawing and not in the
  // value.
  EXPECT_EQ(f->group->currentText(), QString(120, u'W'));
}

TEST_F(DialogTest, SerialHostWithItsLineSettings) {
  HostForm* f = open();
  click("host-protocol-2");
  EXPECT_EQ(f->serial_baud->text(), "115200");
  EXPECT_EQ(f->serial_device->placeholderText(), "e.g. /dev/ttyUSB0");
  EXPECT_EQ(f->serial_data_bits->currentText(), "8");
  click("commit");
  EXPECT_EQ(notice(), "Enter a serial port");
  type("host-serial-device", "/dev/ttyUSB3");
  // Index 2 is the third parity in the list, after none and odd, which the saved host has to hold
  // as Even.
  f->serial_parity->setCurrentIndex(2);
  f->serial_baud->setText("9600");
  click("commit");
  ASSERT_TRUE(closed()) << notice().toStdString();
  const auto& h = store->data().hosts.at(0);
  EXPECT_TRUE(h.is_serial());
  // A serial host keeps the path of its port where other hosts keep the address. With no name
  // typed, the path becomes the name as well.
  EXPECT_EQ(h.address, "/dev/ttyUSB3");
  EXPECT_EQ(h.name, "/dev/ttyUSB3");
  const auto& line = std::get<hosts::SerialSettings>(h.protocol);
  EXPECT_EQ(line.baud, 9600u);
  EXPECT_EQ(line.parity, hosts::Parity::Even);

  f = open({.host = h.id});
  EXPECT_EQ(f->serial_device->text(), "/dev/ttyUSB3");
  EXPECT_EQ(f->serial_parity->selected(), 2);
  EXPECT_FALSE(shown("host-route"));
}

// A port's path longer than its field shows its end when the host is edited again: the
// end tells the ports of one adapter apart. The Name field, which holds the path and takes the focus with it selected, shows its start.
TEST_F(DialogTest, ALongSerialPortShowsItsEnd) {
  const QString path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  open();
  click("host-protocol-2");
  type("host-serial-device", path);
  click("commit");
  ASSERT_TRUE(closed()) << notice().toStdString();
  HostForm* f = open({.host = store->data().hosts.at(0).id});
  ASSERT_TRUE(f->name->hasFocus());
  EXPECT_EQ(f->name->selectedText(), path) << "the whole name is selected, to be typed over";
  // The character drawn at the field's left or right end of its text area.
  const auto drawn_at = [](QLineEdit* field, bool right) {
    // The rectangle the characters are drawn in, without the frame and the margins kept for
    // buttons or icons.
    const QRect text = field->contentsRect().marginsRemoved(field->textMargins());
    return field->cursorPositionAt(QPoint(right ? text.right() - 1 : text.left() + 1, text.center().y()));
  };
  for (QLineEdit* field : {f->serial_device, f->name}) {
    ASSERT_EQ(field->text(), path);
    // If the path fitted, both ends would be visible in either field and the checks below would
    // prove nothing.
    ASSERT_GT(field->fontMetrics().horizontalAdvance(path), field->width()) << "the path must not fit";
  }
  EXPECT_EQ(drawn_at(f->name, false), 0) << "the name's first character is drawn";
  // A point near the edge may fall before or after the last character, so one position short of
  // the end is accepted too.
  EXPECT_GE(drawn_at(f->serial_device, true), path.size() - 1) << "the port's last character is drawn";
  EXPECT_GT(drawn_at(f->serial_device, false), 0) << "its start gives way";
}

TEST_F(DialogTest, JumpHopsAddAndRemoveThroughThePicker) {
  // This name contains something that looks like a placeholder for the address. It has to appear
  // in the label as it is, not filled in.
  const hosts::Id a = add_ssh("alpha %{address}", "a.lan");
  const hosts::Id b = add_ssh("bravo", "b.lan", 2200);
  HostForm* f = open();
  click("host-route-1");
  auto* picker = find<shared::SearchSelect>("jump-add-trigger");
  EXPECT_EQ(picker->text(), "Add jump host");
  EXPECT_EQ(picker->items(), (std::vector<QString>{"alpha %{address} (a.lan:22)", "bravo (b.lan:2200)"}));
  picker->setFocus();
  QTest::keyClick(picker, Qt::Key_Space);
  ASSERT_TRUE(shared::testing::popup(*picker));
  // The search narrows the list to bravo, and Return takes the match into the chain.
  QTest::keyClicks(shared::testing::search_input(*picker), "brav");
  QTest::keyClick(shared::testing::search_input(*picker), Qt::Key_Return);
  EXPECT_EQ(f->jumps, (std::vector<std::optional<hosts::Id>>{b}));
  EXPECT_TRUE(shown("jump-hop-" + std::to_string(b)));
  EXPECT_EQ(find("host-route-chain")->accessibleName(), "This computer → bravo → This host");
  picker->open_popup();
  QTest::keyClicks(shared::testing::search_input(*picker), "zzz");
  EXPECT_TRUE(shared::testing::popup(*picker)
                  ->findChild<QLabel*>("jump-add-trigger-empty")
                  ->isVisibleTo(shared::testing::popup(*picker)));
  QTest::keyClick(shared::testing::search_input(*picker), Qt::Key_Escape);
  // Bravo is in the chain and no longer offered, so Return with no search takes alpha. The chain
  // keeps the order of adding: bravo, then alpha.
  picker->open_popup();
  QTest::keyClick(shared::testing::search_input(*picker), Qt::Key_Return);
  EXPECT_EQ(f->jumps, (std::vector<std::optional<hosts::Id>>{b, a}));
  EXPECT_FALSE(picker->isEnabled());
  EXPECT_EQ(picker->text(), "All other hosts are added");
  click("remove-jump-hop-0");
  // The chain is waited for and not read at once after the click; then alpha is left, and the
  // picker has a host to offer again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f->jumps == std::vector<std::optional<hosts::Id>>{a}; }, 5000));
  EXPECT_TRUE(picker->isEnabled());
  type("host-address", "target.lan");
  click("commit");
  ASSERT_TRUE(closed()) << notice().toStdString();
  EXPECT_EQ(store->data().hosts.back().route, hosts::Route(hosts::RouteJump{{a}}));
}

TEST_F(DialogTest, AnEarlyConfirmMovesAPasswordWhoseEntryChanges) {
  auto latched = std::make_shared<testing::LatchedStore>();
  // The fixture's store is replaced by one over the latched keychain, so this test reads `latched`
  // and not `secrets`. That has to happen before open().
  store = std::make_shared<testing::StoreFixture>(latched);
  const hosts::Id id = add_ssh("db", "db.lan", 22, "app");
  ASSERT_TRUE(latched->store(SecretId::password("app", "db.lan", 22), base::SecretString("kept")));
  HostForm* f = open({.host = id});
  // Confirmed before the saved password is read: the field says keep, yet its entry moves.
  type("host-address", "db2.lan");
  // The test is about this moment: if the password had already been read, the commit would have
  // its text and nothing would have to be moved.
  ASSERT_FALSE(f->password->loaded(SecretFields::Input::Secret));
  click("commit");
  ASSERT_TRUE(closed()) << notice().toStdString();
  latched->release();
  // The move writes the new entry, then deletes the old one: wait for both.
  (void)QTest::qWaitFor(
      [&] {
        return latched->get(SecretId::password("app", "db2.lan", 22))->has_value() &&
               !latched->get(SecretId::password("app", "db.lan", 22))->has_value();
      },
      10000);
  EXPECT_EQ(text_of(*latched->get(SecretId::password("app", "db2.lan", 22))), "kept");
  EXPECT_EQ(text_of(*latched->get(SecretId::password("app", "db.lan", 22))), "<none>");
}

TEST_F(DialogTest, EmptiedLoadedPasswordIsDeletedAndSwitchingToACredentialPassesNoChange) {
  const hosts::Id id = add_ssh("db", "db.lan", 22, "app");
  const auto entry = SecretId::password("app", "db.lan", 22);
  ASSERT_TRUE(secrets->store(entry, base::SecretString("old")));
  HostForm* f = open({.host = id});
  wait_loaded(f->password);
  EXPECT_EQ(f->password->secret_input()->text(), "old");
  // Emptied after it was loaded, which means the user wants it gone. An input that is empty
  // because the read has not finished means that the password is kept.
  f->password->secret_input()->clear();
  click("commit");
  ASSERT_TRUE(closed());
  EXPECT_EQ(text_of(*secrets->get(entry)), "<none>");

  const hosts::Id cred = store->edit([](hosts::HostData& d) {
    return hosts::add_credential(d, {"shared", "deploy", std::nullopt, hosts::CredentialKind::Password});
  });
  // The entry is put back, so the checks at the end can show that switching to a credential
  // removes it.
  ASSERT_TRUE(secrets->store(entry, base::SecretString("again")));
  f = open({.host = id});
  click("host-auth-source-1");
  EXPECT_TRUE(shown("host-credential"));
  EXPECT_EQ(f->credential_username->placeholderText(), "The credential's");
  f->credential->set_items(f->credential->items(), 0);
  // The choice was set from code, so the form is rendered by hand before the summary is read.
  f->render();
  EXPECT_EQ(find<QLabel>("host-credential-summary")->text(),
            "Logs in as deploy with the password saved in the credential");
  type("host-credential-user", "admin");
  // The 17 characters reach to the space after the name, so "admin" is compared as a whole word
  // while the rest of the sentence is left open.
  EXPECT_EQ(find<QLabel>("host-credential-summary")->text().toStdString().substr(0, 17), "Logs in as admin ");
  click("commit");
  ASSERT_TRUE(closed()) << notice().toStdString();
  EXPECT_EQ(store->data().hosts.at(0).credential_id, cred);
  // The host's own password is released by the store; the save writes none for the user typed.
  EXPECT_EQ(text_of(*secrets->get(entry)), "<none>");
  EXPECT_EQ(text_of(*secrets->get(SecretId::password("admin", "db.lan", 22))), "<none>");
}

TEST_F(DialogTest, QuickConnectOpensATemporaryHostAndSavesNothing) {
  HostForm* f = open_quick();
  EXPECT_EQ(dialog->windowTitle(), "Quick connect");
  EXPECT_EQ(find<QAbstractButton>("commit")->text(), "Connect");
  EXPECT_TRUE(testing::temporary(*f->password));
  EXPECT_TRUE(testing::temporary(*f->telnet_password));
  EXPECT_TRUE(shown("temporary-note"));
  EXPECT_FALSE(f->view.keychain_note->isVisibleTo(dialog));
  // The parts that make sense for a saved host alone are hidden in this dialog.
  for (const char* id : {"host-group", "host-route", "host-notes", "host-advanced"}) EXPECT_FALSE(shown(id)) << id;
  type("host-address", "once.lan");
  type("host-password", "typed");
  click("commit");
  ASSERT_TRUE(closed()) << notice().toStdString();
  EXPECT_TRUE(store->data().hosts.empty());
  ASSERT_EQ(store->data().temporary_hosts.size(), 1u);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], store->data().temporary_hosts[0].id);
  // A temporary host's password has an entry of its own, keyed by the host's id. Nothing may
  // appear under user, address and port, where a saved host would look; the user there is "root"
  // because none was typed.
  EXPECT_EQ(text_of(*secrets->get(SecretId::temporary(static_cast<std::uint64_t>(opened[0])))), "typed");
  EXPECT_EQ(text_of(*secrets->get(SecretId::password("root", "once.lan", 22))), "<none>");
}

}  // namespace
}  // namespace korvane::host
