// The External CLI, AI assistant and Cloud sync pages over a real settings store and hosts
// database, with the companion and sync as sources the workspace would hand the tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "cli/cli_integration.h"
#include "host_store/store.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings_panel/assistant_rows.h"
#include "settings_panel/categories.h"
#include "settings_panel/testing/page_test_support.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/menu.h"
#include "sync_service/sync_status.h"
#include "ui/element_id.h"
#include "host_store/testing/wait_for_jobs.h"
#include "settings_panel/testing/settings_pages.h"
#include "settings_panel/testing/settings_panel_watch.h"
#include "settings_panel/testing/settings_view_watch.h"

namespace korvane::settings_panel {
namespace {

// Positions in the panel's list of pages. groups() uses them as plain vector indexes, so they have
// to follow the order of the categories.
constexpr std::size_t kCli = 5;
constexpr std::size_t kAssistant = kAssistantCategory;
constexpr std::size_t kSync = 7;

// A command-line integration whose answers the test writes itself. Assigning `paths_` tells
// nobody, so the tests set it first and then call set(), which runs the observer before it
// returns. There is room for one observer: a second observe() replaces the first, and unobserve()
// clears it whatever id it is given.
class FakeCli : public cli::CliIntegration {
 public:
  std::optional<cli::CliIntegrationStatus> status_;
  std::optional<cli::CliPaths> paths_;
  int refreshed = 0;
  std::function<void()> changed;
  std::optional<cli::CliIntegrationStatus> status() const override { return status_; }
  std::optional<cli::CliPaths> paths() const override { return paths_; }
  void refresh() override { ++refreshed; }
  std::uint64_t observe(std::function<void()> fn) override {
    changed = std::move(fn);
    return 1;
  }
  void unobserve(std::uint64_t) override { changed = nullptr; }
  void set(std::optional<cli::CliIntegrationStatus> s) {
    // The new status is in place before the observer runs, so an observer that asks for status()
    // gets the new one.
    status_ = std::move(s);
    if (changed) changed();
  }
};

// Does for sync what FakeCli does for the command line. Its status is a plain value and not an
// optional, so a default-made one stands until the first set().
class FakeSync : public sync_service::SyncStatusSource {
 public:
  sync_service::SyncStatus now;
  std::function<void()> changed;
  sync_service::SyncStatus status() const override { return now; }
  std::uint64_t observe(std::function<void()> fn) override {
    changed = std::move(fn);
    return 1;
  }
  void unobserve(std::uint64_t) override { changed = nullptr; }
  void set(sync_service::SyncStatus s) {
    now = std::move(s);
    if (changed) changed();
  }
};

struct Fixture : PageFixture {
  std::shared_ptr<FakeCli> cli = std::make_shared<FakeCli>();
  std::shared_ptr<FakeSync> sync = std::make_shared<FakeSync>();
  Fixture() {
    // The locale is process-wide, and the expected texts are localized in the tests themselves, so
    // both sides have to use the same one.
    i18n::set_locale("en");
    panel->set_cli_integration(cli);
    panel->set_sync_status(sync);
  }
  template <class T = QWidget>
  T* find(std::size_t category, std::string_view id) {
    // Searches one category's page, so an element with the same id on another page cannot satisfy
    // a check.
    return ui::find_element<T>(page(category), id);
  }
  QString accessible(std::size_t category, std::string_view id) {
    auto* w = find(category, id);
    // A missing element gives a text that no expectation matches, so the check fails with a
    // readable message instead of going through a null pointer.
    return w ? w->accessibleName() : QStringLiteral("<none>");
  }
  // Returns a reference into the view's own pages and not a copy, so the tests ask for it again
  // after a change.
  const std::vector<SettingGroup>& groups(std::size_t category) const {
    return testing::pages(testing::view(*panel))[category].groups;
  }
};

// A home directory and the command's place under it. The paths of the skills expected further down
// start with the same home directory.
cli::CliPaths paths() {
  return {"/home/u", "/home/u/.local/bin/korvane"};
}

// Pushes one command state after another into the same page. Apart from each state's own line this
// covers the changes between them: the button is gone for the occupied states and is back for the
// outdated one that follows.
TEST(CliPage, CommandStatesGiveTheirLineAndButton) {
  Fixture f;
  f.cli->paths_ = paths();
  const QString path = "/home/u/.local/bin/korvane";
  const std::string p = path.toStdString();
  struct Case {
    cli::CommandInstallStatus state;
    QString line;
    std::optional<std::string_view> button;  // its label key
  };
  // Occupied appears twice because its target is optional, and the line without a target uses
  // another text. Neither form offers a button, and nor does Unavailable.
  const Case cases[] = {
      {cli::command::Installed{}, i18n::localize("settings.cli.installed_at_path", {{"path", p}}),
       "settings.cli.remove"},
      {cli::command::Missing{}, i18n::localize("settings.cli.missing", {{"path", p}}), "settings.cli.install"},
      {cli::command::Stale{"/old/k"}, i18n::localize("settings.cli.binary_stale", {{"path", p}, {"target", "/old/k"}}),
       "settings.cli.reinstall"},
      {cli::command::Occupied{"/x"}, i18n::localize("settings.cli.binary_occupied_by", {{"path", p}, {"target", "/x"}}),
       std::nullopt},
      {cli::command::Occupied{}, i18n::localize("settings.cli.binary_occupied", {{"path", p}}), std::nullopt},
      {cli::command::Outdated{}, i18n::localize("settings.cli.outdated", {{"path", p}}), "settings.cli.update"},
      {cli::command::NotOnPath{}, i18n::localize("settings.cli.binary_not_on_path", {{"path", p}}),
       "settings.cli.install"},
      {cli::command::Unavailable{}, i18n::localize("settings.cli.binary_unavailable"), std::nullopt},
  };
  for (const auto& c : cases) {
    f.cli->set(cli::CliIntegrationStatus{c.state, {}});
    EXPECT_EQ(f.accessible(kCli, "cli-binary-status"), c.line);
    auto* button = f.find<shared::Button>(kCli, "cli-binary");
    // Ends the test when the button's presence differs from the expectation. Past this point a
    // button that was found also has an expected label, so reading `*c.button` below is valid.
    ASSERT_EQ(button != nullptr, c.button.has_value()) << c.line.toStdString();
    if (button) {
      EXPECT_EQ(button->text(), i18n::localize(*c.button));
    }
  }
}

TEST(CliPage, UnsupportedAndCheckingShowNoButtons) {
  Fixture f;
  // Missing would bring an install button if there were paths, so its absence below is down to the
  // paths alone.
  f.cli->set(cli::CliIntegrationStatus{cli::command::Missing{}, {}});
  // No paths: unsupported whatever the status says.
  EXPECT_EQ(f.accessible(kCli, "cli-binary-status"), i18n::localize("settings.cli.binary_unsupported"));
  EXPECT_EQ(f.accessible(kCli, "skill-status-codex"), i18n::localize("settings.cli.skill_unsupported"));
  EXPECT_FALSE(f.find(kCli, "cli-binary"));
  EXPECT_FALSE(f.find(kCli, "skill-codex"));
  // The check button stays on the page and is disabled, while the install buttons are absent
  // altogether.
  EXPECT_FALSE(f.find(kCli, "check-cli-integration")->isEnabled());

  f.cli->paths_ = paths();
  // With paths but no status the page says that it is still checking. This call also makes the
  // page notice the paths assigned just before.
  f.cli->set(std::nullopt);
  EXPECT_EQ(f.accessible(kCli, "cli-binary-status"), i18n::localize("settings.cli.checking"));
  EXPECT_EQ(f.accessible(kCli, "skill-status-workbuddy"), i18n::localize("settings.cli.checking"));
  EXPECT_FALSE(f.find(kCli, "skill-workbuddy"));
  EXPECT_TRUE(f.find(kCli, "check-cli-integration")->isEnabled());
}

TEST(CliPage, AgentRowsInOrderAndALeftOutAgentIsMissing) {
  Fixture f;
  f.cli->paths_ = paths();
  // Two agents are reported, Claude ahead of Generic, while the page is expected to list five in
  // an order of its own. Generic is the one whose ids end in "agents".
  f.cli->set(cli::CliIntegrationStatus{cli::command::Installed{},
                                       {{cli::AgentKind::Claude, cli::AgentSkillState::Installed},
                                        {cli::AgentKind::Generic, cli::AgentSkillState::Outdated}}});
  auto* list = f.find(kCli, "agent-skills");
  ASSERT_TRUE(list);
  std::vector<std::string> order;
  // Looks at direct children alone, so that widgets nested inside a row are not counted. The
  // prefix leaves out children that are not agent rows.
  for (auto* child : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->objectName().startsWith("agent-skill-")) order.push_back(child->objectName().toStdString());
  EXPECT_EQ(order, (std::vector<std::string>{"agent-skill-agents", "agent-skill-codex", "agent-skill-claude",
                                             "agent-skill-opencode", "agent-skill-workbuddy"}));
  // Codex was not reported, so it reads as missing, and the line names the file under the home
  // directory from paths().
  EXPECT_EQ(f.accessible(kCli, "skill-status-codex"),
            i18n::localize("settings.cli.missing", {{"path", "/home/u/.codex/skills/korvane/SKILL.md"}}));
  // The labels follow the same rule as for the command: missing offers install, installed offers
  // remove, and outdated offers update.
  EXPECT_EQ(f.find<shared::Button>(kCli, "skill-codex")->text(), i18n::localize("settings.cli.install"));
  EXPECT_EQ(f.find<shared::Button>(kCli, "skill-claude")->text(), i18n::localize("settings.cli.remove"));
  EXPECT_EQ(f.find<shared::Button>(kCli, "skill-agents")->text(), i18n::localize("settings.cli.update"));
  // What a click installs: workspace/shell/workspace_settings_pages_test.cpp.
}

TEST(CliPage, SwitchWritesTheSettingAndKeywordsStayEnglish) {
  Fixture f;
  // The setting has to start as false, or the check after the switch would prove nothing.
  EXPECT_FALSE(f.now()->external_cli.enabled);
  const auto& access = f.groups(kCli).at(0).rows.at(0);
  // Calls the control's setter directly, without a click, so this covers the path from the row to
  // the store and not the widget.
  std::get<SwitchControl>(access.control).set(true);
  EXPECT_TRUE(f.now()->external_cli.enabled);
  EXPECT_EQ(f.groups(kCli).at(2).title, "Agent Skills");
  // Searches by English words that belong to different rows of the group: "claude" has to find the
  // second row and "copy" the first.
  EXPECT_TRUE(row_matches(f.groups(kCli).at(2).rows.at(1), "claude"));
  EXPECT_TRUE(row_matches(f.groups(kCli).at(2).rows.at(0), "copy"));
}

// Adds a second panel over the same settings store, this one with a host store behind it, because
// the assistant's providers are kept in the host data. Tests built on this have to use
// `with_hosts` and page_groups(); find() and groups() of the base still look at the first panel.
struct AssistantFixture : Fixture {
  std::shared_ptr<host::HostStore> hosts;
  SettingsPanel* with_hosts = nullptr;
  AssistantFixture() {
    auto started = hosts::start_host_data(dir.path());
    hosts = std::make_shared<host::HostStore>(std::move(started.data));
    with_hosts = new SettingsPanel(store, hosts, nullptr, &window);
    with_hosts->resize(1200, 900);
    with_hosts->show();
  }
  ~AssistantFixture() {
    // The panel goes first, while the host store it was given is still there. Deleting it by hand
    // also takes it out of its parent window, which then does not delete it again.
    delete with_hosts;
    // Waits for the host store's jobs before the base class and its temporary directory are
    // destroyed.
    host::testing::wait_for_jobs(*hosts);
  }
  hosts::Id add(std::string name, hosts::ProviderProtocol protocol, std::vector<std::string> models) {
    // update() passes on what the callback returns, which is how the new provider's id gets out.
    return hosts->update([&](hosts::HostData& d) {
      return hosts::add_ai_provider(d, {std::move(name), protocol, "https://api.example", std::move(models), {}});
    });
  }
  const std::vector<SettingGroup>& page_groups() const {
    return testing::pages(testing::view(*with_hosts))[kAssistant].groups;
  }
  // The default model in the settings names its provider by this text, while the ids of the
  // provider buttons use the numeric id.
  std::string public_id(std::size_t index) const { return hosts->data().ai_providers.at(index).public_id; }
};

TEST(AssistantPage, NoProvidersGivesTheEmptyTextAndNoDefaultRow) {
  AssistantFixture f;
  const auto& providers = f.page_groups().at(1);
  EXPECT_EQ(providers.description, i18n::localize("settings.assistant.providers_empty"));
  // The one row left is the one for a new provider. A default model row would stand in front of
  // it, so the key checked next also shows that it is absent.
  ASSERT_EQ(providers.rows.size(), 1u);
  EXPECT_EQ(providers.rows[0].key, "settings.assistant.new_provider");
}

// The switch, the default model, the approval mode and where commands run are offered
// with their defaults, and the switch writes what the panel reads.
TEST(AssistantPage, TheAssistantsChoicesAreOfferedWithTheirDefaults) {
  AssistantFixture f;
  f.add("Claude", hosts::ProviderProtocol::Anthropic, {"opus", "sonnet"});
  // The provider was added after the panel had been built, so the page is shown before its groups
  // are read.
  f.with_hosts->show_category(kAssistant);
  ASSERT_EQ(f.page_groups().size(), 5u);
  EXPECT_EQ(f.page_groups().at(0).rows.at(0).key, "settings.assistant.enabled");
  // Neither this value nor the one below was set by the test, so both are the defaults.
  EXPECT_EQ(f.page_groups().at(2).rows.at(0).description,
            approval_mode_description(settings::AssistantApproval::ApproveForMe));
  EXPECT_EQ(std::get<DropdownControl>(f.page_groups().at(3).rows.at(0).control).get(), "background");

  auto* page = testing::page_widget(testing::view(*f.with_hosts), int(kAssistant));
  auto* toggle = ui::find_element<shared::Switch>(page, "setting-switch");
  ASSERT_TRUE(toggle);
  EXPECT_FALSE(f.now()->assistant.enabled);
  // A real click on the switch, which covers the way from the widget through the control's setter
  // to the store.
  toggle->click();
  EXPECT_TRUE(f.now()->assistant.enabled);
  EXPECT_TRUE(ui::find_element<QWidget>(page, "settings-assistant-approval"));
}

TEST(AssistantPage, DefaultModelFollowsTheStoreAndTheProviders) {
  AssistantFixture f;
  f.add("Claude", hosts::ProviderProtocol::Anthropic, {"opus", "sonnet"});
  f.add("Local", hosts::ProviderProtocol::OpenAiResponses, {"qwen"});
  const auto shown = [&] {
    // The category is shown again and the button looked up anew on each call, so no pointer is
    // kept from before a change.
    f.with_hosts->show_category(kAssistant);
    auto* button = ui::find_element<shared::Button>(testing::page_widget(testing::view(*f.with_hosts), int(kAssistant)),
                                                    "settings-assistant-default-model");
    return button ? button->text().trimmed().toStdString() : std::string("<none>");
  };
  // A stale stored provider: the first provider's first model, nothing written.
  f.change([](settings::AppSettings& s) { settings::set_default_ai_model(s, "gone", "x"); });
  // "gone" matches neither provider, so the choice falls to the first provider and its first
  // model.
  EXPECT_EQ(shown(), "Claude · opus");
  // The fallback is for display. The stored choice stays as it was, so showing the page does not
  // overwrite it.
  EXPECT_EQ(f.now()->assistant.provider, "gone");
  // A model its provider dropped: that provider's first.
  const std::string local = f.public_id(1);
  f.change([&](settings::AppSettings& s) { settings::set_default_ai_model(s, local, "dropped"); });
  // The provider still exists, so the fallback stays within it: "qwen", and not "Claude · opus" as
  // for an unknown provider.
  EXPECT_EQ(shown(), "Local · qwen");
}

TEST(AssistantPage, TheModelMenuHeadsEachProviderAndChecksTheChoice) {
  AssistantFixture f;
  f.add("Claude", hosts::ProviderProtocol::Anthropic, {"opus", "sonnet"});
  f.add("Local", hosts::ProviderProtocol::OpenAiResponses, {"qwen"});
  const std::string local = f.public_id(1);
  shared::Menu menu("m");
  // Fills a bare menu directly, without a page or a button. The choice is a pair of the provider's
  // public id and the model.
  build_model_menu_items(menu, assistant::list_provider_models(f.hosts->data().ai_providers),
                         assistant::ModelPair{local, "qwen"}, &menu);
  std::vector<std::string> checked;
  int separators = 0;
  for (auto* a : menu.actions()) {
    if (a->isSeparator()) ++separators;
    if (a->isChecked()) checked.push_back(a->text().toStdString());
  }
  EXPECT_EQ(checked, std::vector<std::string>{"qwen"});
  // Two providers need one separator between them, so none comes before the first or after the
  // last.
  EXPECT_EQ(separators, 1);
}

TEST(AssistantPage, ProviderDetailCountsAndNamesTheProtocolInEveryLanguage) {
  AssistantFixture f;
  f.add("One", hosts::ProviderProtocol::OpenAiResponses, {"m"});
  f.add("Two", hosts::ProviderProtocol::OpenAi, {"a", "b"});
  // The default model's row comes first.
  const auto detail = [&](std::size_t row) { return f.page_groups().at(1).rows.at(row).description.toStdString(); };
  // The counted noun depends on the number: 1 gives "1 model", and the 2 of the next provider
  // gives "2 models".
  EXPECT_EQ(detail(1), "OpenAI Responses · 1 model · https://api.example");
  EXPECT_EQ(detail(2), "OpenAI · 2 models · https://api.example");
  i18n::set_locale("ja");
  // The descriptions are texts made when the page was built, so it is built again before they are
  // read in Japanese.
  f.with_hosts->render();
  // Japanese has no ".one" text: the counted form with 1.
  EXPECT_EQ(detail(1),
            i18n::localize("settings.assistant.provider_detail.other",
                           {{"protocol", "OpenAI Responses"}, {"count", "1"}, {"address", "https://api.example"}})
                .toStdString());
  // The locale outlives the test. The checks above are of the EXPECT kind, which do not leave the
  // test on a failure, so this line is still reached.
  i18n::set_locale("en");
}

TEST(AssistantPage, ButtonsOfActionsTheWindowDoesNotHandleAreLeftOut) {
  AssistantFixture f;
  f.add("Claude", hosts::ProviderProtocol::Anthropic, {"opus"});
  // Refuses three actions and accepts the rest, so the delete button of the same provider serves
  // as the counterexample below.
  f.with_hosts->set_action_check([](app::ActionId id) {
    return id != app::ActionId::NewAiProvider && id != app::ActionId::EditAiProvider &&
           id != app::ActionId::DeleteAllAssistantConversations;
  });
  f.with_hosts->show_category(kAssistant);
  auto* page = testing::page_widget(testing::view(*f.with_hosts), int(kAssistant));
  const std::string id = std::to_string(f.hosts->data().ai_providers.at(0).id);
  EXPECT_FALSE(ui::find_element<QWidget>(page, "settings-new-ai-provider"));
  EXPECT_FALSE(ui::find_element<QWidget>(page, "ai-provider-edit-" + id));
  // Deleting a provider was not refused. Its button shows that the check works per action and does
  // not empty the whole row.
  EXPECT_TRUE(ui::find_element<QWidget>(page, "ai-provider-delete-" + id));
  EXPECT_FALSE(ui::find_element<QWidget>(page, "settings-delete-assistant-conversations"));
  // One group fewer than the five found when no action is refused.
  EXPECT_EQ(f.page_groups().size(), 4u);
}

// A status with sync turned on at the given place, idle unless the test changes it. The location
// makes the difference: the tests of the off form send a status without one.
sync_service::SyncStatus sync_on(sync::SyncLocation where) {
  sync_service::SyncStatus s;
  s.location = std::move(where);
  s.available = true;
  s.this_device = sync::DeviceInfo{"desk", "linux", "1.0"};
  return s;
}

TEST(SyncPage, OffFormFollowsTheKeychain) {
  Fixture f;
  // A default-made status has no location and is not available, so the first part needs no further
  // settings.
  sync_service::SyncStatus off;
  f.sync->set(off);
  EXPECT_EQ(f.groups(kSync).at(0).description, i18n::localize("sync.error.unavailable"));
  // The ways to turn sync on stay visible and are merely disabled while the keychain is
  // unavailable.
  for (auto id : {"sync-set-up", "sync-set-up-webdav", "sync-set-up-s3", "sync-set-up-code"})
    EXPECT_FALSE(f.find(kSync, id)->isEnabled()) << id;
  off.available = true;
  f.sync->set(off);
  EXPECT_EQ(f.groups(kSync).at(0).description, i18n::localize("settings.sync.description"));
  for (auto id : {"sync-set-up", "sync-set-up-webdav", "sync-set-up-s3", "sync-set-up-code"})
    EXPECT_TRUE(f.find(kSync, id)->isEnabled()) << id;
  EXPECT_TRUE(row_matches(f.groups(kSync).at(0).rows.at(0), "dropbox"));
}

// A window that acts on no way of turning sync on gets a page that says so, with no rows
// that look as if they worked.
TEST(SyncPage, WithoutTheSyncServiceThePageSaysSoAndOffersNoRows) {
  Fixture f;
  f.panel->set_action_check([](app::ActionId id) {
    return id != app::ActionId::SetUpSync && id != app::ActionId::SetUpWebDavSync && id != app::ActionId::SetUpS3Sync &&
           id != app::ActionId::SetUpSyncWithCode;
  });
  sync_service::SyncStatus off;
  // Available, so that the text about a missing service cannot be mistaken for the one about an
  // unavailable keychain.
  off.available = true;
  f.sync->set(off);
  f.panel->show_category(kSync);
  ASSERT_EQ(f.groups(kSync).size(), 1u);
  EXPECT_EQ(f.groups(kSync).at(0).description, i18n::localize("settings.sync.not_built"));
  // There is no row at all, in contrast to the off form, which keeps its rows with disabled
  // buttons.
  EXPECT_TRUE(f.groups(kSync).at(0).rows.empty());
  for (auto id : {"sync-set-up", "sync-set-up-webdav", "sync-set-up-s3", "sync-set-up-code"})
    EXPECT_FALSE(f.find(kSync, id)) << id;
}

TEST(SyncPage, OnFormByLocation) {
  Fixture f;
  f.sync->set(sync_on(sync::location::Folder{"/data/sync"}));
  // A folder gives three groups, and the S3 location further down gives four.
  ASSERT_EQ(f.groups(kSync).size(), 3u);
  EXPECT_EQ(f.groups(kSync).at(0).rows.size(), 3u);
  EXPECT_EQ(f.groups(kSync).at(0).description,
            i18n::localize("settings.sync.this_computer_description", {{"name", "desk"}}));
  EXPECT_EQ(f.find<QLabel>(kSync, "sync-folder")->text(), "/data/sync");
  EXPECT_TRUE(row_matches(f.groups(kSync).at(0).rows.at(0), "onedrive"));

  f.sync->set(sync_on(sync::location::S3{"s3.example", "eu", "bucket", "", false, "AKIA1"}));
  ASSERT_EQ(f.groups(kSync).size(), 4u);
  EXPECT_EQ(f.find<QLabel>(kSync, "sync-s3-location")->text(), QString::fromUtf8("bucket · s3.example"));
  EXPECT_EQ(f.groups(kSync).at(0).rows.at(2).description, "AKIA1");
  // With a prefix the location reads "bucket/team"; the empty prefix before it left no slash
  // behind.
  auto with_prefix = sync_on(sync::location::S3{"s3.example", "eu", "bucket", "team", false, "AKIA1"});
  // Without a known device the description is still shown, with an empty name filled in.
  with_prefix.this_device.reset();
  f.sync->set(with_prefix);
  EXPECT_EQ(f.find<QLabel>(kSync, "sync-s3-location")->text(), QString::fromUtf8("bucket/team · s3.example"));
  EXPECT_EQ(f.groups(kSync).at(0).description,
            i18n::localize("settings.sync.this_computer_description", {{"name", ""}}));
}

TEST(SyncPage, StatusRowTable) {
  Fixture f;
  struct Case {
    sync_service::SyncRunState state;
    std::optional<sync_service::SyncAttention> attention;
    bool available, busy;
    QString text;
    std::string_view button;
    bool enabled;
  };
  // The reason is a translation key and not finished text, so the expected line localizes it first
  // and then puts it into the text for a failure.
  const sync_service::StatusError gone{"sync.error.store.not_found", {}};
  // The first five rows have no attention: "sync-now" is shown, and is enabled when sync is
  // available, not busy and not already running. A failed run can thus be started again. In the
  // last three an attention takes over both the text and the button, and "review-sync" is enabled
  // even while syncing and busy. Mass deletes of 1 and 2 cover the singular and the plural text.
  const Case cases[] = {
      {sync_service::run::Idle{}, {}, true, false, i18n::localize("settings.sync.waiting"), "sync-now", true},
      {sync_service::run::Syncing{}, {}, true, false, i18n::localize("settings.sync.syncing"), "sync-now", false},
      {sync_service::run::Waiting{}, {}, false, false, i18n::localize("settings.sync.waiting"), "sync-now", false},
      {sync_service::run::Idle{}, {}, true, true, i18n::localize("settings.sync.waiting"), "sync-now", false},
      {sync_service::run::Failed{gone},
       {},
       true,
       false,
       i18n::localize("settings.sync.failed", {{"reason", i18n::localize(gone.key).toStdString()}}),
       "sync-now",
       true},
      {sync_service::run::Syncing{}, sync_service::attention::MassDelete{1}, true, true,
       i18n::localize("settings.sync.attention.mass_delete.one", {{"count", "1"}}), "review-sync", true},
      {sync_service::run::Idle{}, sync_service::attention::MassDelete{2}, true, false,
       i18n::localize("settings.sync.attention.mass_delete.other", {{"count", "2"}}), "review-sync", true},
      {sync_service::run::Waiting{}, sync_service::attention::LoginInClear{}, true, false,
       i18n::localize("settings.sync.attention.login_in_clear"), "review-sync", true},
  };
  for (const auto& c : cases) {
    // Each case starts from a new status, so nothing carries over from the case before.
    auto s = sync_on(sync::location::Folder{"/f"});
    s.state = c.state;
    s.attention = c.attention;
    s.available = c.available;
    s.busy = c.busy;
    f.sync->set(s);
    EXPECT_EQ(f.find<QLabel>(kSync, "sync-status")->text(), c.text);
    auto* button = f.find(kSync, c.button);
    ASSERT_TRUE(button) << c.text.toStdString();
    EXPECT_EQ(button->isEnabled(), c.enabled) << c.text.toStdString();
    // The two buttons exclude each other, so the one not expected must be absent and not just
    // disabled.
    EXPECT_EQ(f.find(kSync, c.button == "sync-now" ? "review-sync" : "sync-now"), nullptr);
  }
}

TEST(SyncPage, DevicesSortedAndBusyDisablesTheirButtons) {
  Fixture f;
  auto s = sync_on(sync::location::WebDav{"https://dav.example/k", "me"});
  // The devices are given in the order b, a, c and are expected as c, a, b: "Laptop" comes before
  // "laptop", and the two equal names go by id. The time is in milliseconds since the epoch and
  // falls in the middle of its year, so no time zone can move it into another one.
  s.devices = {{"id-b", "laptop", "macos", "1.2", 1782000000000, {}},
               {"id-a", "laptop", "linux", "1.2", 0, "the tag does not verify"},
               {"id-c", "Laptop", "Windows", "1.1", 0, {}}};
  s.busy = true;
  f.sync->set(s);
  const auto& rows = f.groups(kSync).at(2).rows;
  ASSERT_EQ(rows.size(), 3u);
  // The row keys carry the state as suffixes, "-busy" and then "-unreadable". The ids of the
  // buttons looked up below do not have them.
  EXPECT_EQ(rows[0].key, "remove-sync-device-id-c-busy");
  EXPECT_EQ(rows[1].key, "remove-sync-device-id-a-busy-unreadable");
  EXPECT_EQ(rows[2].key, "remove-sync-device-id-b-busy");
  // The stored system name is turned into its usual spelling: "macos" shows as "macOS", while
  // "Windows" stays as given.
  EXPECT_TRUE(rows[0].description.startsWith("Windows · Korvane 1.1"));
  EXPECT_TRUE(rows[2].description.startsWith("macOS · "));
  // A device that has made no change has no time to show, rather than the epoch's.
  EXPECT_EQ(rows[0].description, "Windows · Korvane 1.1");
  EXPECT_TRUE(rows[2].description.contains("last change 2026")) << rows[2].description.toStdString();
  // A file the last round could not read says so on its device's row.
  EXPECT_TRUE(rows[1].description.endsWith(
      i18n::localize("settings.sync.device_unreadable", {{"reason", "the tag does not verify"}})));
  EXPECT_FALSE(rows[2].description.contains("\n"));
  // While sync is busy the buttons that would change something are disabled. Showing the setup
  // code changes nothing and stays possible.
  EXPECT_FALSE(f.find(kSync, "remove-sync-device-id-a")->isEnabled());
  EXPECT_FALSE(f.find(kSync, "change-sync-login")->isEnabled());
  EXPECT_FALSE(f.find(kSync, "turn-off-sync")->isEnabled());
  EXPECT_TRUE(f.find(kSync, "show-sync-setup-code")->isEnabled());
  // set() took its own copy, so `s` can be altered and sent again. With no devices the group
  // remains and its description says so.
  s.devices.clear();
  f.sync->set(s);
  EXPECT_EQ(f.groups(kSync).at(2).description, i18n::localize("settings.sync.devices_empty"));
  EXPECT_TRUE(f.groups(kSync).at(2).rows.empty());
}

}  // namespace
}  // namespace korvane::settings_panel
