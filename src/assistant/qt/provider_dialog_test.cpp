// The model-service dialog as a user drives it, against a scripted model service on
// loopback and gnome-keyring on a private session bus: a service added from a preset, its
// models read, its connection tested, saved, edited keeping its key, and deleted.
#include "assistant/qt/provider_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host_store/store.h"
#include "host_store/store_notices.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/secret_service_store.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/form_grid.h"
#include "shared/qt_theme.h"
#include "shared/kit_style.h"
#include "shared/testing/footer_keys.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "shared/search_select.h"
#include "testsupport/fake_provider.h"
#include "testsupport/keyring.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "host_store/testing/wait_for_jobs.h"
#include "shared/testing/notices.h"
#include "shared/testing/search_select_watch.h"

namespace korvane::assistant {
namespace {

using keychain::SecretId;
using testsupport::FakeReply;

// Streams a chat completion as server-sent events: one delta carrying the text OK, one chunk with
// the finish reason stop, then the [DONE] end mark. Pushed before a click on Test, it makes the
// check end in "Connected. m1 works".
FakeReply chat_answer() {
  return FakeReply::events({R"({"choices":[{"index":0,"delta":{"role":"assistant","content":"OK"}}]})",
                            R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})", "[DONE]"});
}

// The ids are spliced into the data array as they stand, so a caller passes finished JSON objects
// with commas between them: {"id":"m1"},{"id":"m2"} makes a list of two models. Nothing is quoted
// or escaped here.
FakeReply model_list(std::string_view ids) {
  return FakeReply::body(200, "application/json",
                         std::string(R"({"object":"list","data":[)") + std::string(ids) + "]}");
}

class ProviderDialogTest : public ::testing::Test {
 protected:
  // One keyring serves the whole suite, while the data folder, store and service are made anew for
  // each test. Keys are therefore looked up by the public id of the service a test has just made.
  static void SetUpTestSuite() { keyring = new testsupport::PrivateKeyring(); }
  static void TearDownTestSuite() {
    delete keyring;
    keyring = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(keyring->ready());
    i18n::set_locale("en");
    hosts::StartedHostData started = hosts::start_host_data(dir.path());
    // The keychain is swapped in before the data is moved into the store, so the store writes to
    // the same object that saved_key reads. After the move below, started.data is spent and the
    // data is reached through store->data().
    started.data.secrets = secrets;
    store = std::make_shared<host::HostStore>(std::move(started.data));
    auto conversations = ConversationStore::open(dir.path() / "assistant.db");
    ASSERT_TRUE(conversations);
    // The conversations are dereferenced here, so the assertion above has to come first. The
    // context is opened on the service's own runtime, and a test body starts only once the service
    // reports that it runs.
    start_assistant_service(*service, open_assistant_context(service->runtime(), *conversations, {}));
    ASSERT_TRUE(service->running());
    window.resize(1000, 1000);
    window.show();
  }
  void TearDown() override {
    host::testing::wait_for_jobs(*store);
    service->quit();
  }

  // A lookup that finds nothing records a failure naming the id, but does not end the test. Where
  // a missing element is a valid outcome, use shown or ui::find_element instead, as the test that
  // removes a model row does.
  template <class T = QWidget>
  T* element(QWidget* root, std::string_view id) {
    auto* w = ui::find_element<T>(root, id);
    EXPECT_TRUE(w) << id;
    return w;
  }
  // False both for an element that does not exist and for one that is hidden, so a check need not
  // know which way the view takes a part away. isVisibleTo asks about the state inside the dialog,
  // whether or not the dialog itself is on the screen yet.
  bool shown(QWidget* root, std::string_view id) {
    auto* w = ui::find_element(root, id);
    return w && w->isVisibleTo(root);
  }
  // Gives the text of the first label found in the row. An empty string stands for a missing row,
  // a hidden one or one without a label, so a waiting test can poll this from before the line
  // appears.
  QString line(QWidget* root, std::string_view id) {
    auto* row = ui::find_element(root, id);
    if (!row || !row->isVisibleTo(root)) return {};
    auto* text = row->findChild<QLabel*>();
    return text ? text->text() : QString();
  }
  // Goes through key events, not setText, so the form reacts as it does to a user. Selecting all
  // and pressing Backspace clears the field first; with an empty text no further key is sent and
  // the field stays cleared, which is how the "Enter a name" case empties the name.
  void type_into(QWidget* root, std::string_view id, const QString& text) {
    auto* input = element<shared::TextInput>(root, id);
    input->setFocus();
    input->selectAll();
    QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClicks(input, text);
  }
  // The click is handled before this returns. Tests can therefore read the loading line or an
  // immediate refusal right after it, and have to wait only for what depends on an answer or a
  // background read.
  void click(QWidget* root, std::string_view id) {
    QTest::mouseClick(element<QAbstractButton>(root, id), Qt::LeftButton);
  }
  // Waits for the exact text, running the event loop for up to 20 seconds, and on a timeout
  // reports the text last shown. Where only the beginning or the length of a line matters, tests
  // call qWaitFor with a condition of their own.
  bool wait_line(QWidget* root, std::string_view id, const QString& text) {
    const bool ok = QTest::qWaitFor([&] { return line(root, id) == text; }, 20000);
    EXPECT_TRUE(ok) << id << ": " << line(root, id).toStdString();
    return ok;
  }
  // Delivers what the dialog's last change posted (its fit, then the layouts that fit asks
  // for) round by round, as an idle event loop does: on a loaded machine a short wait may end
  // after the first round, and a height read then is not the one the dialog keeps.
  static void settle() {
    // Only posted events are delivered here. Timers and sockets are not served, so anything that
    // hangs on those needs qWaitFor.
    for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents();
  }
  // The dialog deletes itself when it closes, which clears the QPointer, so true means that the
  // save went through and the dialog is gone. A refused save leaves it open and this would run its
  // full 20 seconds; tests of refusals click "commit" themselves and then assert that the dialog
  // still exists.
  bool commit(QPointer<shared::Dialog> dialog) {
    click(dialog, "commit");
    return QTest::qWaitFor([&] { return !dialog; }, 20000);
  }
  // Reads the keychain itself, not the store's view of it. Key writes and deletions run as
  // background jobs, so those are waited for first. A failed read and a missing key both come back
  // as nullopt.
  std::optional<std::string> saved_key(const std::string& public_id) {
    host::testing::wait_for_jobs(*store);
    auto got = secrets->read(SecretId::ai_key(public_id));
    if (!got || !*got) return std::nullopt;
    return std::string((*got)->view());
  }
  // Puts a service named Gateway with the single model m1 straight into the store, without the
  // dialog. An empty key adds the service alone. The id returned is the one open_provider_dialog
  // takes for editing, while the keychain entry goes by the public id.
  hosts::Id add_stored(const std::string& base_url, const std::string& key) {
    const auto id = store->update([&](hosts::HostData& d) {
      return hosts::add_ai_provider(d, {"Gateway", hosts::ProviderProtocol::OpenAi, base_url, {"m1"}, {}});
    });
    // Takes the service just added to be the last in the list.
    const auto public_id = store->data().ai_providers.back().public_id;
    if (!key.empty()) {
      store->queue_secret_job({SecretId::ai_key(public_id), base::SecretString(key)});
      store->flush_store_effects();
      // The keychain's write runs in the background: a read begun before it lands finds no key.
      host::testing::wait_for_jobs(*store);
    }
    return id;
  }

  // Opens a new dialog and counts pixels near the danger colour where a required mark would be
  // drawn. The caller applies a theme first and passes that theme's colour.
  void expect_required_marks(const QColor& danger) {
    QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, service, &window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return element(dialog, "provider-name")->isVisible(); }, 20000));
    const auto danger_pixels = [&](QWidget* widget, const QRect& area) {
      return shared::testing::pixels_near(widget, danger, area, 40);
    };
    // The strip of a field above its control: its label and any mark.
    const auto label_strip = [&](std::string_view control_id) {
      QWidget* control = element(dialog, control_id);
      // The control may sit several widgets deep in its field, so the walk goes up the parents
      // until it meets the FormField. A control outside any field ends the walk at null, which is
      // reported, and its strip counts as 0.
      QWidget* field = control;
      while (field && !dynamic_cast<shared::FormField*>(field)) field = field->parentWidget();
      EXPECT_TRUE(field) << control_id;
      if (!field) return 0;
      // The strip spans the field's width from its top down to the top of the control: a control
      // that starts at y 22 leaves a strip 22 px high. The control is left out, so a danger colour
      // on its own border would not pass for a mark.
      return danger_pixels(field, QRect(0, 0, field->width(), control->mapTo(field, QPoint(0, 0)).y()));
    };
    EXPECT_GT(label_strip("provider-name"), 0);
    EXPECT_GT(label_strip("provider-base-url"), 0);
    // A field without a mark has to give exactly zero. This also shows that the label's own text
    // colour is not counted as danger, which would make the two checks above pass without a mark.
    EXPECT_EQ(label_strip("provider-key"), 0);
    QWidget* fetch = element(dialog, "provider-fetch-models");
    QWidget* models = fetch->parentWidget();
    // The models heading is measured differently: the area is what lies left of the Refresh button
    // in their common parent. QRect::bottom is the last row inside the rectangle, hence the + 1: a
    // button at y 4 and 28 px high has its bottom at 31, and the area is 32 px high.
    EXPECT_GT(danger_pixels(models, QRect(0, 0, fetch->x(), fetch->geometry().bottom() + 1)), 0);
    delete dialog.data();
  }

  static testsupport::PrivateKeyring* keyring;
  // Declared ahead of the store and the service, so the folder they were opened on is destroyed
  // after them.
  testsupport::TempDir dir{"korvane-provider-dialog"};
  // Shared with the store, so that tests can check the keychain's content behind the store's back.
  std::shared_ptr<keychain::SecretServiceStore> secrets = std::make_shared<keychain::SecretServiceStore>();
  std::shared_ptr<host::HostStore> store;
  // Before the service: its client's kept connections close first, so the fake stops at once.
  testsupport::FakeProvider fake;
  std::shared_ptr<AssistantService> service = std::make_shared<AssistantService>();
  // Declared last and so destroyed first, before the service and the store that dialogs opened
  // over it were given.
  QWidget window;
};

testsupport::PrivateKeyring* ProviderDialogTest::keyring = nullptr;

// Walks one new service from preset to saved record. Each reply is pushed before the click that
// uses it, and the fake's request log is read once after both jobs: first the model list, sent
// before a key was typed, then the chat with the typed key.
TEST_F(ProviderDialogTest, AServiceFromAPresetIsListedTestedAndSaved) {
  QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, service, &window);
  EXPECT_EQ(dialog->windowTitle(), "New model service");
  EXPECT_EQ(element<QAbstractButton>(dialog, "commit")->text(), "Create");
  ASSERT_TRUE(QTest::qWaitFor([&] { return element(dialog, "provider-name")->hasFocus(); }, 20000));
  EXPECT_EQ(element<shared::TextInput>(dialog, "provider-key")->placeholderText(), "Not needed for a local service");
  EXPECT_TRUE(shown(dialog, "provider-models-empty"));
  EXPECT_FALSE(shown(dialog, "provider-advanced-box"));

  // DeepSeek from the picker, by its search: name, API type and address follow.
  auto* preset = element<shared::SearchSelect>(dialog, "provider-preset");
  preset->open_popup();
  // Asserted because the search input is dereferenced just below; it is looked up after the popup
  // opens.
  ASSERT_TRUE(shared::testing::search_input(*preset));
  QTest::keyClicks(shared::testing::search_input(*preset), "DeepSeek");
  QTest::keyClick(shared::testing::search_input(*preset), Qt::Key_Return);
  EXPECT_EQ(element<shared::TextInput>(dialog, "provider-name")->text(), "DeepSeek");
  EXPECT_EQ(element<shared::TextInput>(dialog, "provider-base-url")->text(), "https://api.deepseek.com/v1");
  EXPECT_EQ(element<QLabel>(dialog, "provider-endpoint")->text(),
            "Requests go to https://api.deepseek.com/v1/chat/completions");

  // The service on loopback is no preset's; the name stays.
  type_into(dialog, "provider-base-url", QString::fromStdString(fake.url("/v1")));
  // An address that belongs to no preset puts the picker back to Custom, while the name that the
  // preset filled in is left alone.
  EXPECT_EQ(preset->selected(), static_cast<int>(PresetItem::Custom));
  EXPECT_EQ(element<shared::TextInput>(dialog, "provider-name")->text(), "DeepSeek");

  // A slow list: while it loads only its own line shows, and no job can start.
  FakeReply slow = model_list(R"({"id":"m1"},{"id":"m2"})");
  // Holding back the first chunk keeps the job running while the lines below read the loading
  // state.
  slow.chunks.front().delay = std::chrono::milliseconds(800);
  fake.push(slow);
  click(dialog, "provider-fetch-models");
  EXPECT_EQ(line(dialog, "provider-fetch-result"), "Loading models…");
  EXPECT_FALSE(element(dialog, "provider-fetch-models")->isEnabled());
  // One job runs at a time, so both job buttons are disabled, but only the one that was clicked
  // carries the loading property. Create stays enabled, since a save does not have to wait for a
  // model list.
  EXPECT_TRUE(element(dialog, "provider-fetch-models")->property("loading").toBool());
  EXPECT_FALSE(element(dialog, "provider-check")->isEnabled());
  EXPECT_FALSE(element(dialog, "provider-check")->property("loading").toBool());
  EXPECT_TRUE(element(dialog, "commit")->isEnabled());
  EXPECT_FALSE(shown(dialog, "provider-check-result"));
  // There were no rows before, so both listed models count as added, and their rows take the ids 0
  // and 1.
  ASSERT_TRUE(wait_line(dialog, "provider-fetch-result", "The service lists 2 models. 2 added"));
  EXPECT_EQ(element<shared::TextInput>(dialog, "provider-model-0")->text(), "m1");
  EXPECT_EQ(element<shared::TextInput>(dialog, "provider-model-1")->text(), "m2");
  EXPECT_FALSE(shown(dialog, "provider-models-empty"));

  type_into(dialog, "provider-key", "sk-typed");
  fake.push(chat_answer());
  click(dialog, "provider-check");
  ASSERT_TRUE(wait_line(dialog, "provider-check-result", "Connected. m1 works"));
  EXPECT_TRUE(element<QAbstractButton>(dialog, "provider-check")->icon().isNull()) << "its loader goes";
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/v1/models");
  // nullopt means that the header was absent altogether, not sent with an empty value.
  EXPECT_EQ(requests[0].header("authorization"), std::nullopt) << "no key was typed yet";
  EXPECT_EQ(requests[1].path, "/v1/chat/completions");
  EXPECT_EQ(requests[1].header("authorization"), "Bearer sk-typed");

  ASSERT_TRUE(commit(dialog));
  ASSERT_EQ(store->data().ai_providers.size(), 1u);
  const auto& saved = store->data().ai_providers[0];
  EXPECT_EQ(saved.name, "DeepSeek");
  EXPECT_EQ(saved.protocol, hosts::ProviderProtocol::OpenAi);
  EXPECT_EQ(saved.base_url, fake.url("/v1"));
  EXPECT_EQ(saved.models, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(saved_key(saved.public_id), "sk-typed");
}

// Edits the same service twice, first without a new key and then with one. The public id names the
// keychain entry, so an edit that changed it would lose the stored key; the sort order keeps the
// service's place in the list.
TEST_F(ProviderDialogTest, EditingKeepsTheStoredKeyAndTestsWithIt) {
  const auto id = add_stored(fake.url("/v1"), "sk-stored");
  const auto public_id = store->data().ai_providers[0].public_id;
  const auto sort_order = store->data().ai_providers[0].sort_order;
  QPointer<shared::Dialog> dialog = open_provider_dialog(id, store, service, &window);
  EXPECT_EQ(dialog->windowTitle(), "Edit model service");
  EXPECT_EQ(element<QAbstractButton>(dialog, "commit")->text(), "Save");
  EXPECT_EQ(element<shared::TextInput>(dialog, "provider-key")->placeholderText(), "Leave empty to keep the API key");
  EXPECT_TRUE(element<shared::TextInput>(dialog, "provider-key")->text().isEmpty());

  // Only spaces count as empty: the stored key is read and sent.
  type_into(dialog, "provider-key", "   ");
  fake.push(chat_answer());
  click(dialog, "provider-check");
  ASSERT_TRUE(wait_line(dialog, "provider-check-result", "Connected. m1 works"));
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].header("authorization"), "Bearer sk-stored");

  type_into(dialog, "provider-name", "Renamed");
  // The key input still holds the three spaces typed above, so this save also shows that blanks
  // neither replace nor erase the stored key.
  ASSERT_TRUE(commit(dialog));
  const auto& edited = store->data().ai_providers.at(0);
  EXPECT_EQ(edited.name, "Renamed");
  EXPECT_EQ(edited.public_id, public_id);
  EXPECT_EQ(edited.sort_order, sort_order);
  EXPECT_EQ(saved_key(public_id), "sk-stored") << "an empty field keeps the key";

  // A typed key replaces it.
  dialog = open_provider_dialog(id, store, service, &window);
  // The spaces around a typed key are cut before it is stored: " sk-new " is read back as
  // "sk-new".
  type_into(dialog, "provider-key", " sk-new ");
  ASSERT_TRUE(commit(dialog));
  EXPECT_EQ(saved_key(public_id), "sk-new");
}

// The key input left empty keeps the stored key: moving the service to plain http on
// another machine would send that key in the clear with the next message, so the save is
// refused as a typed key's is. The fake stands in for a proxy that would see the wire.
TEST_F(ProviderDialogTest, AStoredKeyIsNotMovedToPlainHttp) {
  testsupport::ScopedEnv proxy("http_proxy", fake.url());
  // Both spellings of the variable are unset so that no exemption keeps a request away from the
  // proxy. If the dialog did send to the example host over plain http, the request would arrive at
  // the fake and show up in its log.
  testsupport::ScopedEnv no_proxy("no_proxy", std::nullopt);
  testsupport::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
  const auto id = add_stored(fake.url("/v1"), "sk-stored");
  host::testing::wait_for_jobs(*store);
  QPointer<shared::Dialog> dialog = open_provider_dialog(id, store, service, &window);
  type_into(dialog, "provider-base-url", "http://api.example.test/v1");
  click(dialog, "provider-check");
  // A typed key can be refused at the click, but here the key has to come from the keychain, which
  // is read off the window's thread, so the refusal may arrive later.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return line(dialog, "provider-check-result").startsWith("This address uses"); }, 20000))
      << line(dialog, "provider-check-result").toStdString();
  click(dialog, "commit");
  ASSERT_TRUE(dialog) << "the save was refused";
  const auto toasts = shared::testing::toasts(shared::notification_area(&window));
  // The connection check above reported its refusal on its own line in the dialog, so the single
  // notice is the one raised by the save.
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]->notification().message.toStdString(),
            "This address uses plain http, which would send the API key unencrypted. Use https://, or a service on "
            "this computer");
  EXPECT_EQ(store->data().ai_providers.at(0).base_url, fake.url("/v1"));
  EXPECT_TRUE(fake.requests().empty()) << "nothing crossed the wire";
  // This machine over plain http is fine.
  type_into(dialog, "provider-base-url", QString::fromStdString(fake.url("/api/v1")));
  // The same stored key is accepted for a loopback address over plain http. The path differs from
  // the stored /v1, so the comparison below holds only if this save was really written.
  ASSERT_TRUE(commit(dialog));
  EXPECT_EQ(store->data().ai_providers.at(0).base_url, fake.url("/api/v1"));
}

TEST_F(ProviderDialogTest, DeletingAServiceDeletesItsKey) {
  const auto id = add_stored("https://models.example.com/v1", "sk-doomed");
  const auto public_id = store->data().ai_providers[0].public_id;
  // Shows that the key was there to begin with; without this, finding no key at the end would
  // prove nothing about the deletion.
  ASSERT_EQ(saved_key(public_id), "sk-doomed");
  // Goes through the store and not the dialog: removing the service is enough to have its key
  // deleted in the background, and saved_key waits for that job before it reads.
  ASSERT_TRUE(store->update([&](hosts::HostData& d) { return hosts::delete_ai_provider(d, id); }));
  EXPECT_EQ(saved_key(public_id), std::nullopt);
}

TEST_F(ProviderDialogTest, FailuresShowOnTheirLinesAndAFailedSaveStaysOpen) {
  QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, service, &window);
  type_into(dialog, "provider-base-url", QString::fromStdString(fake.url("/v1")));
  // No model row: Test fails with the check's text, Refresh reads the list all the same.
  click(dialog, "provider-check");
  // Read without waiting: with no model to try, the check fails at the click and sends no request.
  // No reply has been pushed at this point either.
  EXPECT_EQ(line(dialog, "provider-check-result"), "Add at least one model");
  fake.push(FakeReply::body(404, "application/json", R"({"error":{"message":"no such route"}})"));
  click(dialog, "provider-fetch-models");
  ASSERT_TRUE(
      wait_line(dialog, "provider-fetch-result", "This service doesn’t list its models. Type the ones you use"));
  // Starting the other job took the earlier check's line away, so a result is not left standing
  // beside a newer one.
  EXPECT_FALSE(shown(dialog, "provider-check-result"));

  // A key for a public host over plain http is refused before anything is sent.
  type_into(dialog, "provider-base-url", "http://models.example.com/v1");
  type_into(dialog, "provider-key", "sk-x");
  click(dialog, "provider-fetch-models");
  EXPECT_TRUE(line(dialog, "provider-fetch-result").startsWith("This address uses plain http"));
  // Still the one request that was answered with 404, so the refusal above came before anything
  // was sent.
  EXPECT_EQ(fake.requests().size(), 1u);

  click(dialog, "provider-add-model");
  auto* row = element<shared::TextInput>(dialog, "provider-model-0");
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->hasFocus(); }, 20000));
  QTest::keyClicks(row, "m");
  // Beside that long error both rows are seen whole, none cut by the list's edge.
  click(dialog, "provider-add-model");
  auto* second = element<QWidget>(dialog, "provider-model-row-1");
  auto* list = element<QScrollArea>(dialog, "provider-models");
  // A row counts as whole when its rectangle, mapped into the viewport, lies inside it and its
  // visible region is as large as the row itself. The first test catches a row scrolled partly
  // out, the second one that is clipped on the way up.
  const auto whole = [&](QWidget* w) {
    const QRect in_view(w->mapTo(list->viewport(), QPoint()), w->size());
    return list->viewport()->rect().contains(in_view) && w->visibleRegion().boundingRect().size() == w->size();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return whole(second) && whole(row->parentWidget()); }, 5000))
      << "list " << list->viewport()->height() << " px for rows of " << list->widget()->sizeHint().height();
  click(dialog, "provider-model-remove-1");
  type_into(dialog, "provider-base-url", "https://api.openai.com/v1");
  click(dialog, "provider-advanced");
  ASSERT_TRUE(shown(dialog, "provider-advanced-box"));
  type_into(dialog, "provider-context", "12Q");
  // Advanced is closed again with the bad size still in it, so the check after the save shows that
  // the refusal opened the section by itself.
  click(dialog, "provider-advanced");
  click(dialog, "commit");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(shown(dialog, "provider-advanced-box")) << "the bad size is brought into view";
  const auto toasts = shared::testing::toasts(shared::notification_area(&window));
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]->notification().message.toStdString(),
            "Enter a context size from 1K to 100M, such as 128K or 1M, or leave it empty to go by the address");
  EXPECT_TRUE(store->data().ai_providers.empty());
  click(dialog, "close");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 20000));
  // The notice belongs to the refused form and goes when the dialog is closed.
  EXPECT_TRUE(shared::testing::toasts(shared::notification_area(&window)).empty());
}

// Rows are known by an id and not by their position, so removing one leaves the element names, and
// the texts, of the others as they were.
TEST_F(ProviderDialogTest, ModelRowsKeepTheirIdsAndTheKeysWalkThemInOrder) {
  QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, service, &window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return element(dialog, "provider-name")->hasFocus(); }, 20000));
  int row = 0;
  for (const char* name : {"a", "b", "c"}) {
    click(dialog, "provider-add-model");
    // The counter follows the ids given out in a fresh dialog: a, b and c go into rows 0, 1 and 2.
    auto* input = element(dialog, "provider-model-" + std::to_string(row++));
    ASSERT_TRUE(input->hasFocus()) << "a new row takes the keys";
    QTest::keyClicks(input, name);
  }
  auto* add = element(dialog, "provider-add-model");
  add->setFocus();
  QTest::keyClick(add, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), element(dialog, "provider-model-0")) << "rows come after Add model";
  auto* remove = element(dialog, "provider-model-remove-1");
  remove->setFocus();
  QTest::keyClick(remove, Qt::Key_Space);
  EXPECT_FALSE(ui::find_element(dialog, "provider-model-1"));
  EXPECT_EQ(element<shared::TextInput>(dialog, "provider-model-0")->text(), "a");
  EXPECT_EQ(element<shared::TextInput>(dialog, "provider-model-2")->text(), "c");
  // The focused button was deleted along with its row. Focus passes to the same button of the row
  // that followed, so pressing Space again would remove the next model.
  EXPECT_EQ(QApplication::focusWidget(), element(dialog, "provider-model-remove-2")) << "the keys stay in the list";
  click(dialog, "provider-add-model");
  // Rows 0 and 2 are left, yet the new one is 3: an id comes neither from the number of rows nor
  // from the gap left by row 1. The form keeps its map of row inputs by these ids, so a reused one
  // could be taken for the removed row.
  EXPECT_TRUE(ui::find_element(dialog, "provider-model-3")) << "a new row never takes an old id";
  dialog->cancel();
}

// The check is drawn before Cancel and Save: the keys reach it first too.
TEST_F(ProviderDialogTest, TabWalksTheFooterAsDrawn) {
  const auto id = add_stored(fake.url("/v1"), "sk-stored");
  QPointer<shared::Dialog> dialog = open_provider_dialog(id, store, service, &window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  // Tab passes over disabled buttons, so the walk needs Test enabled. That is why it uses a stored
  // service, which already has an address and a model.
  ASSERT_TRUE(element(dialog, "provider-check")->isEnabled());
  const auto walk = shared::testing::walk_footer(dialog);
  EXPECT_EQ(walk.drawn, (std::vector<std::string>{"provider-check", "close", "commit"}));
  EXPECT_EQ(walk.tab, walk.drawn);
  EXPECT_EQ(walk.back, walk.drawn);
  dialog->cancel();
}

// The form holds a shared pointer to itself that is reset on destruction, and this is the case it
// exists for: the job is still running when its form goes.
TEST_F(ProviderDialogTest, AResultForAClosedDialogGoesNowhere) {
  QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, service, &window);
  type_into(dialog, "provider-base-url", QString::fromStdString(fake.url("/v1")));
  FakeReply slow = model_list(R"({"id":"late"})");
  // Half a second leaves time to close the dialog before the answer is sent.
  slow.chunks.front().delay = std::chrono::milliseconds(500);
  fake.push(slow);
  click(dialog, "provider-fetch-models");
  click(dialog, "close");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 20000));
  // Closing did not stop the request from going out. Waiting until the fake has it makes sure that
  // an answer is on its way; the 800 ms below then outlast its 500 ms delay.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requests().size() == 1; }, 20000));
  QTest::qWait(800);  // the answer arrives and is dropped
  EXPECT_TRUE(shared::testing::toasts(shared::notification_area(&window)).empty());
}

// The key typed into the dialog reaches the keychain and the request, and nothing else:
// no file of the data folder and no output holds it.
TEST_F(ProviderDialogTest, APlantedKeyIsInNoFileAndNoOutput) {
  const std::string planted = "sk-planted-7f3a9c21e0";
  // Capturing starts before the dialog opens and ends after the store's background jobs, so output
  // from the keychain write would be caught too.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, service, &window);
  type_into(dialog, "provider-base-url", QString::fromStdString(fake.url("/v1")));
  type_into(dialog, "provider-key", QString::fromStdString(planted));
  fake.push(model_list(R"({"id":"m1"})"));
  click(dialog, "provider-fetch-models");
  ASSERT_TRUE(wait_line(dialog, "provider-fetch-result", "The service lists 1 model. 1 added"));
  ASSERT_TRUE(commit(dialog));
  host::testing::wait_for_jobs(*store);
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find(planted), std::string::npos);
  // Proves that the key really went through the dialog into the keychain. Otherwise a key that was
  // dropped early would make the searches pass as well.
  ASSERT_EQ(saved_key(store->data().ai_providers.at(0).public_id), planted);
  EXPECT_EQ(fake.requests().at(0).header("authorization"), "Bearer " + planted);
  // Walks the whole data folder, the conversation database included, and reads each file as raw
  // bytes, so the key would be found inside a binary format too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().find(planted), std::string::npos) << entry.path();
  }
}

// A refused name, address or context size wears the danger border while its error stands,
// as drawn in either theme, and no other field does.
TEST_F(ProviderDialogTest, TheRefusedNameAddressOrContextSizeIsMarked) {
  // fill brings a new form to the point where the save stops at this field, and error is the exact
  // notice expected for it.
  struct Case {
    const char* field;
    std::function<void(QWidget*)> fill;
    const char* error;
  };
  const auto name_and_model = [this](QWidget* dialog) {
    type_into(dialog, "provider-name", "Gateway");
    click(dialog, "provider-add-model");
    type_into(dialog, "provider-model-0", "m");
  };
  // The name case adds no model and still expects "Enter a name", so the name is refused ahead of
  // the missing model. The other two fill in name and model first so that the save gets as far as
  // their own field.
  const Case cases[] = {
      {"provider-name", [this](QWidget* d) { type_into(d, "provider-name", ""); }, "Enter a name"},
      {"provider-base-url",
       [&](QWidget* d) {
         name_and_model(d);
         type_into(d, "provider-base-url", "models.example.com");
       },
       "Enter an address that starts with http:// or https://"},
      {"provider-context",
       [&](QWidget* d) {
         name_and_model(d);
         type_into(d, "provider-base-url", "https://api.openai.com/v1");
         // The context size sits in the Advanced section, which starts closed, so it is opened
         // before typing.
         click(d, "provider-advanced");
         type_into(d, "provider-context", "12Q");
       },
       "Enter a context size from 1K to 100M, such as 128K or 1M, or leave it empty to go by the address"},
  };
  const auto marked = shared::testing::marked_refused;
  shared::testing::ThemeForATest theme;
  // Two themes by three cases make six dialogs, each opened fresh so that no mark carries over.
  for (const bool dark : {false, true}) {
    theme.use(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field) + (dark ? ", dark" : ", light"));
      QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, service, &window);
      ASSERT_TRUE(QTest::qWaitFor([&] { return element(dialog, "provider-name")->isVisible(); }, 20000));
      c.fill(dialog);
      auto* refused = element<shared::TextInput>(dialog, c.field);
      ASSERT_FALSE(marked(refused)) << "not marked before the refusal";
      click(dialog, "commit");
      ASSERT_TRUE(dialog);
      const auto toasts = shared::testing::toasts(shared::notification_area(&window));
      ASSERT_EQ(toasts.size(), 1u);
      EXPECT_EQ(toasts[0]->notification().message.toStdString(), c.error);
      EXPECT_TRUE(marked(refused));
      for (auto* input : dialog->findChildren<shared::TextInput*>()) {
        // Inputs in the closed Advanced section are left out, as they are not drawn.
        if (input != refused && input->isVisibleTo(dialog)) {
          EXPECT_FALSE(marked(input)) << input->objectName().toStdString() << " is marked too";
        }
      }
      // The dialog has to be gone before the next round, taking its notice along, or the count of
      // one notice would no longer hold there.
      click(dialog, "close");
      ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 20000));
      EXPECT_TRUE(store->data().ai_providers.empty()) << "nothing is saved";
    }
  }
}

// The marks after Name, Address and Models are drawn in the theme's danger colour; a field
// that may stay empty has none, and the labels keep the text colour.
TEST_F(ProviderDialogTest, RequiredMarksAreDrawnInTheDangerColour) {
  static shared::ThemeKit kit;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    kit.switch_mode(dark);
    shared::apply_kit_to_qt(kit);
    // The colour is looked up after the theme has been applied, so each round compares with the
    // danger colour of the theme being drawn.
    expect_required_marks(shared::tone_color("danger"));
  }
}

// The dialog grows with what it shows: a failure's line and the advanced fields below it are
// each drawn whole, none laid over another.
TEST_F(ProviderDialogTest, AFailureAndTheAdvancedFieldsAreEachDrawnWhole) {
  static shared::ThemeKit kit;
  kit.switch_mode(false);
  shared::apply_kit_to_qt(kit);
  // A window with room below the dialog, as the program's is.
  window.resize(1200, 900);
  QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, service, &window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return element(dialog, "provider-name")->isVisible(); }, 20000));
  type_into(dialog, "provider-name", "Gateway");
  type_into(dialog, "provider-base-url", QString::fromStdString(fake.url("/v1")));
  type_into(dialog, "provider-key", "sk-test");
  fake.push(FakeReply::body(500, "application/json",
                            R"({"error":{"message":"the gateway has no route to the model you asked for, )"
                            R"(try another one or ask the one who runs it"}})"));
  click(dialog, "provider-fetch-models");
  // The length tells the failure from the working line: "Loading models…" has 15 characters, while
  // the service's long message goes well past 60.
  ASSERT_TRUE(QTest::qWaitFor([&] { return line(dialog, "provider-fetch-result").size() > 60; }, 20000))
      << line(dialog, "provider-fetch-result").toStdString();
  settle();
  // The height to come back to, taken with the failure's line already showing, so the difference
  // is the Advanced section alone.
  const int closed = dialog->height();
  click(dialog, "provider-advanced");
  ASSERT_TRUE(shown(dialog, "provider-advanced-box"));
  // Listed from top to bottom as drawn, because apart compares each element with the next one
  // only: five ids give four pairs.
  const std::vector<std::string_view> ids{"provider-models-empty", "provider-fetch-result", "provider-advanced",
                                          "provider-context", "provider-context-note"};
  const auto whole = [&](std::string_view id) {
    QWidget* w = element(dialog, id);
    return w && w->visibleRegion().boundingRect().size() == w->size();
  };
  const auto apart = [&] {
    for (size_t i = 0; i + 1 < ids.size(); ++i) {
      QWidget* a = element(dialog, ids[i]);
      QWidget* b = element(dialog, ids[i + 1]);
      if (!a || !b) return false;
      const QRect first(a->mapTo(dialog, QPoint()), a->size());
      const QRect next(b->mapTo(dialog, QPoint()), b->size());
      // Rectangles that merely touch do not intersect: one at y 100 and 20 px high covers rows 100
      // to 119, so a neighbour starting at 120 is clear of it.
      if (first.intersects(next)) return false;
    }
    return true;
  };
  // The lambda after the condition is called on the spot to build one string, and only when the
  // check fails, since gtest evaluates streamed text just for a failure.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::ranges::all_of(ids, whole) && apart(); }, 5000)) << [&] {
    std::string out;
    for (auto id : ids)
      if (QWidget* w = element(dialog, id))
        out += std::string(id) + " at " + std::to_string(w->mapTo(dialog, QPoint()).y()) + " h " +
               std::to_string(w->height()) + " shown h " + std::to_string(w->visibleRegion().boundingRect().height()) +
               "; ";
    return out + "dialog h " + std::to_string(dialog->height());
  }();
  // Closed again, it goes back to the height it had, already at its queued fit: the layout
  // requests that the closing raises between the section and the dialog come after it.
  click(dialog, "provider-advanced");
  // Delivered once and not through settle, because the height has to be right at the first fit;
  // more rounds would hide a dialog that takes the right height only later.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(dialog->height(), closed) << "at the first fit";
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->height() == closed; }, 5000))
      << dialog->height() << " px, was " << closed;
  delete dialog.data();
}

// Over a short window at the screen's bottom edge, the dialog grows downwards with what its
// Refresh and Advanced controls show: each stays drawn where it was clicked, under the pointer.
TEST_F(ProviderDialogTest, WhatWasClickedStaysUnderThePointerAsTheDialogGrows) {
  const QRect screen = window.screen()->availableGeometry();
  window.setGeometry(screen.left(), screen.top(), std::min(screen.width(), 800), 600);
  shared::testing::make_short(&window);
  // The new geometry may reach the window only after some events, and the dialog is placed from
  // where the window stands, so this is waited for before opening.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry().bottom() == screen.bottom(); }, 5000));
  QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, service, &window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return element(dialog, "provider-name")->isVisible(); }, 20000));
  // Nothing listens there: the refresh fails at once with a line of its own.
  type_into(dialog, "provider-base-url", QStringLiteral("http://127.0.0.1:1/v1"));
  settle();
  const auto drawn_at = [&](std::string_view id) {
    QWidget* w = element(dialog, id);
    for (const auto& c : shared::testing::drawn_controls(dialog))
      if (c.widget == w) return c.at;
    return QRect();
  };
  // Taken from the translations so that the wait below recognises the working line by the text the
  // dialog itself uses.
  const QString loading = i18n::localize("assistant.dialog.fetching");
  for (const std::string_view id : {"provider-fetch-models", "provider-advanced"}) {
    SCOPED_TRACE(id);
    const QRect before = drawn_at(id);
    // drawn_at gives an empty rectangle for a control that is not drawn. Two empty ones would
    // compare equal below, so the starting place has to be a real one.
    ASSERT_FALSE(before.isEmpty());
    const int height = dialog->height();
    click(dialog, id);
    // The refresh shows a working line first, then its failure in its place.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QString result = line(dialog, "provider-fetch-result");
          // For Refresh this waits until the failure has replaced the working line. In the
          // Advanced round that failure is still showing, so the greater height alone decides.
          return dialog->height() > height && !result.isEmpty() && result != loading;
        },
        20000));
    settle();
    QApplication::processEvents();
    // Both values are the last row inside their rectangles, so a dialog ending exactly on the
    // screen's last row still fits.
    ASSERT_LE(dialog->geometry().bottom(), screen.bottom()) << "the grown dialog fits on the screen";
    EXPECT_EQ(drawn_at(id), before) << "dialog at " << dialog->y() << ", " << dialog->height() << " px high";
  }
  delete dialog.data();
}

}  // namespace
}  // namespace korvane::assistant
