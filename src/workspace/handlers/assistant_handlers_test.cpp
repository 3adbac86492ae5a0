// Deleting every assistant conversation from the settings: asked first, done off the
// window's thread on the real "assistant.db", and said when it fails.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/assembly/program_wiring.h"
#include "workspace/handlers/assistant_handlers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "app/actions/action_binding.h"
#include "app/startup/data_dir.h"
#include "assistant/service.h"
#include "assistant/store.h"
#include "assistant/testing/store_sql.h"
#include "hosts/data/store_ops.h"
#include "base/executor.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"
#include "workspace/bindings/assistant_binding.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/workspace_build.h"
#include "shared/testing/notices.h"

namespace korvane::workspace {
namespace {

namespace fs = std::filesystem;

struct ConversationsFixture {
  testsupport::TempDir data{"korvane-assistant-handlers"};
  testsupport::ScopedEnv env{"KORVANE_DATA_DIR", data.path().string()};
  QWidget window;
  Workspace* workspace = nullptr;

  explicit ConversationsFixture(bool broken_file = false) {
    i18n::set_locale("en");
    if (broken_file) fs::create_directories(data.path() / "assistant.db");
    auto loaded = startup::load_startup_settings();
    workspace =
        build_workspace({data.path(), loaded.store, nullptr, loaded.problem, {}, false}, program_wiring(), &window);
  }
  std::string count() const {
    return assistant::testing::store_sql(data.path() / "assistant.db", "SELECT count(*) FROM conversations;");
  }
  shared::Dialog* ask() {
    ui::dispatch_action(workspace->dock(), app::action_value(app::ActionId::DeleteAllAssistantConversations));
    for (auto* d : workspace->findChildren<shared::Dialog*>())
      if (d->outcome() == shared::Dialog::Outcome::Open) return d;
    return nullptr;
  }
  bool says_failed() {
    for (const auto* toast : shared::testing::toasts(shared::notification_area(&window)))
      if (toast->notification().message.startsWith("Couldn’t delete the conversations: ")) return true;
    return false;
  }
};

assistant::Conversation conversation(const char* id) {
  assistant::Conversation c;
  c.public_id = id;
  c.host_label = "web";
  c.model = "m";
  return c;
}

TEST(AssistantHandlers, DeletingAllConversationsAsksThenEmptiesTheFile) {
  ConversationsFixture f;
  ASSERT_TRUE(conversations_of(*f.workspace)) << conversations_problem_of(*f.workspace);
  ASSERT_TRUE(conversations_of(*f.workspace)->insert_conversation(conversation("a")));
  ASSERT_TRUE(conversations_of(*f.workspace)->insert_conversation(conversation("b")));

  shared::Dialog* asked = f.ask();
  ASSERT_TRUE(asked);
  asked->cancel();
  ASSERT_TRUE(base::Executor::shared().wait_idle(std::chrono::seconds(5)));
  EXPECT_EQ(f.count(), "2\n") << "Cancel keeps them all";

  asked = f.ask();
  ASSERT_TRUE(asked);
  asked->confirm();
  // Watched through the store, which is the file's one reader: another program reading it
  // meanwhile could make the compaction busy.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto listed = conversations_of(*f.workspace)->list_conversations(std::nullopt);
        return listed && listed->empty();
      },
      10000));
  ASSERT_TRUE(base::Executor::shared().wait_idle(std::chrono::seconds(5)));
  QApplication::processEvents();
  EXPECT_EQ(f.count(), "0\n");
  EXPECT_FALSE(f.says_failed());
}

TEST(AssistantHandlers, AClearThatFailsSaysWhy) {
  ConversationsFixture f;
  ASSERT_TRUE(conversations_of(*f.workspace)->insert_conversation(conversation("a")));
  assistant::testing::StoreHolder holder(f.data.path() / "assistant.db");
  ASSERT_TRUE(holder.held());
  f.ask()->confirm();
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.says_failed(); }, 10000));
  holder.release();
  EXPECT_EQ(f.count(), "1\n");
}

TEST(AssistantHandlers, WithoutTheStoreTheClearSaysWhy) {
  ConversationsFixture f(/*broken_file=*/true);
  ASSERT_FALSE(conversations_of(*f.workspace));
  EXPECT_FALSE(conversations_problem_of(*f.workspace).empty());
  f.ask()->confirm();
  EXPECT_TRUE(f.says_failed());
}

shared::Dialog* open_dialog_of(QWidget* root, const char* id) {
  for (auto* d : root->findChildren<shared::Dialog*>())
    if (d->objectName() == id && d->outcome() == shared::Dialog::Outcome::Open) return d;
  return nullptr;
}

TEST(AssistantHandlers, TheModelServiceDialogOpensForANewOrAStoredService) {
  ConversationsFixture f;
  ASSERT_TRUE(assistant_of(*f.workspace) && assistant_of(*f.workspace)->running());
  ui::dispatch_action(f.workspace->dock(), app::action_value(app::ActionId::NewAiProvider));
  auto* dialog = open_dialog_of(&f.window, "provider-dialog");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "New model service");
  dialog->cancel();

  const auto id = f.workspace->hosts()->update([](hosts::HostData& d) {
    return hosts::add_ai_provider(d, {"Kept", hosts::ProviderProtocol::OpenAi, "https://a.example", {"m"}, {}});
  });
  ui::dispatch_action(f.workspace->dock(),
                      app::action_value(app::ActionId::EditAiProvider, app::RecordId{std::uint64_t(id + 1)}));
  EXPECT_FALSE(open_dialog_of(&f.window, "provider-dialog")) << "no service of that id";
  ui::dispatch_action(f.workspace->dock(),
                      app::action_value(app::ActionId::EditAiProvider, app::RecordId{std::uint64_t(id)}));
  dialog = open_dialog_of(&f.window, "provider-dialog");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Edit model service");
  dialog->cancel();
}

TEST(AssistantHandlers, AnAssistantThatCannotStartSaysWhy) {
  ConversationsFixture f(/*broken_file=*/true);
  ASSERT_TRUE(assistant_of(*f.workspace));
  // Without its store it still serves the model services (Test connection, Refresh).
  EXPECT_TRUE(assistant_of(*f.workspace)->running());
  const auto why = assistant_of(*f.workspace)->unavailable_text();
  ASSERT_TRUE(why);
  EXPECT_EQ(*why, "AI assistant couldn’t start: " + conversations_problem_of(*f.workspace));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto* toast : shared::testing::toasts(shared::notification_area(&f.window)))
          if (toast->notification().message.toStdString() == *why) return true;
        return false;
      },
      10000));
}

}  // namespace
}  // namespace korvane::workspace
