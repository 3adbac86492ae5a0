#include "cli/installer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/atomic_file.h"
#include "cli/cli_integration.h"
#include "cli/testing/user_path_file.h"
#include "i18n/lookup.h"
#include "testsupport/temp_dir.h"

namespace korvane::cli {
namespace {
namespace fs = std::filesystem;

// A home with the program's folder in it, the search path kept in a file of its own.
struct Machine {
  testsupport::TempDir dir{"korvane-install"};
  CliPaths paths;
  Machine() {
    paths.home = dir.path() / "home";
    paths.command = paths.home / ".local" / "bin" / "korvane";
    paths.source = dir.write("app/korvane-cli", "#!/bin/sh\n", 0755);
    paths.store = testing::user_path_in_file(dir.path() / "path.txt");
  }
  std::string path_line() const { return read_user_path_env(paths.store).value(); }
};

std::string state_name(const CommandInstallStatus& s) {
  constexpr const char* names[] = {"Installed", "Missing", "Stale", "Occupied", "Outdated", "NotOnPath", "Unavailable"};
  return names[s.index()];
}

TEST(CommandInstall, LinksTheProgramAndListsItsFolderOnce) {
  Machine m;
  EXPECT_EQ(state_name(check_command(m.paths, "/usr/bin")), "Missing");
  ASSERT_TRUE(install_command(m.paths, "/usr/bin"));
  EXPECT_TRUE(fs::is_symlink(m.paths.command));
  EXPECT_EQ(fs::read_symlink(m.paths.command), m.paths.source);
  EXPECT_EQ(m.path_line(), (m.paths.home / ".local" / "bin").string());
  EXPECT_EQ(state_name(check_command(m.paths, "/usr/bin")), "Installed");
  // Again: the link is replaced, the line not grown.
  ASSERT_TRUE(install_command(m.paths, "/usr/bin"));
  EXPECT_EQ(m.path_line(), (m.paths.home / ".local" / "bin").string());
  EXPECT_FALSE(fs::exists(sibling_with_suffix(m.paths.command, "new")));

  ASSERT_TRUE(remove_command(m.paths));
  EXPECT_FALSE(fs::exists(fs::symlink_status(m.paths.command)));
  EXPECT_EQ(m.path_line(), "");
  EXPECT_EQ(state_name(check_command(m.paths, "/usr/bin")), "Missing");
}

TEST(CommandInstall, AFolderThePathAlreadyHasIsNotAddedToTheLine) {
  Machine m;
  const std::string process_path = "/usr/bin:" + m.paths.command.parent_path().string();
  ASSERT_TRUE(install_command(m.paths, process_path));
  EXPECT_EQ(m.path_line(), "");
  EXPECT_EQ(state_name(check_command(m.paths, process_path)), "Installed");
  EXPECT_EQ(state_name(check_command(m.paths, "/usr/bin")), "NotOnPath");
}

TEST(CommandInstall, StatesOfWhatLiesThere) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> arrange;
    const char* state;
  };
  const Case cases[] = {
      {"gone target", [](Machine& m) { fs::create_symlink(m.dir.path() / "old/korvane-cli", m.paths.command); },
       "Stale"},
      {"another copy",
       [](Machine& m) { fs::create_symlink(m.dir.write("other/korvane-cli", "x", 0755), m.paths.command); }, "Stale"},
      {"a link to another program",
       [](Machine& m) { fs::create_symlink(m.dir.write("bin/vim", "x", 0755), m.paths.command); }, "Occupied"},
      {"a file", [](Machine& m) { m.dir.write("home/.local/bin/korvane", "mine"); }, "Occupied"},
      {"no source", [](Machine& m) { fs::remove(m.paths.source); }, "Unavailable"},
  };
  for (const auto& c : cases) {
    Machine m;
    fs::create_directories(m.paths.command.parent_path());
    c.arrange(m);
    EXPECT_EQ(state_name(check_command(m.paths, "")), c.state) << c.name;
  }
  // Someone else's file is left as it is, by install and by removal, which say so in the
  // interface's language.
  i18n::ThreadLocaleOverride ja(i18n::Locale::Ja);
  auto said = [](std::string_view key, const fs::path& path) {
    return i18n::fill_placeholders(i18n::lookup("ja", key)->text, {{"path", path.string()}});
  };
  Machine m;
  m.dir.write("home/.local/bin/korvane", "mine");
  auto installed = install_command(m.paths, "");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, said("cli.install.occupied", m.paths.command));
  auto removed = remove_command(m.paths);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), said("cli.install.occupied", m.paths.command));
  EXPECT_EQ(base::read_file(m.paths.command).value(), "mine");
  // A program that lost its companion's file cannot link it.
  Machine lost;
  fs::remove(lost.paths.source);
  auto missing = install_command(lost.paths, "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, said("cli.install.missing", lost.paths.source));
  // A stale link is ours to replace.
  Machine s;
  fs::create_directories(s.paths.command.parent_path());
  fs::create_symlink(s.dir.path() / "old/korvane-cli", s.paths.command);
  ASSERT_TRUE(install_command(s.paths, ""));
  EXPECT_EQ(state_name(check_command(s.paths, "")), "Installed");
}

TEST(AgentSkills, WrittenRemovedAndOnlyShippedCopiesRefreshedUnasked) {
  Machine m;
  EXPECT_EQ(skill_status(m.paths, AgentKind::Claude), AgentSkillState::Missing);
  ASSERT_TRUE(write_agent_skill(m.paths, AgentKind::Claude));
  const fs::path file = agent_skill_path(m.paths.home, AgentKind::Claude);
  EXPECT_EQ(base::read_file(file).value(), agent_skill_text());
  EXPECT_EQ(agent_skill_text().find('\r'), std::string_view::npos);
  EXPECT_EQ(skill_status(m.paths, AgentKind::Claude), AgentSkillState::Installed);

  // One copy as an earlier version shipped it, one the user edited.
  const std::string shipped = "---\nname: korvane\n---\nolder text\n";
  m.dir.write(agent_skill_path("home", AgentKind::Codex), shipped);
  m.dir.write(agent_skill_path("home", AgentKind::OpenCode), shipped + "my own notes\n");
  const base::Sha256 digests[] = {base::sha256(shipped)};
  EXPECT_EQ(update_shipped_skills(m.paths, digests).value(), 1u);
  EXPECT_EQ(skill_status(m.paths, AgentKind::Codex), AgentSkillState::Installed);
  EXPECT_EQ(base::read_file(agent_skill_path(m.paths.home, AgentKind::OpenCode)).value(), shipped + "my own notes\n");

  // Removal keeps the folder while the user keeps other files in it.
  m.dir.write(agent_skill_path("home", AgentKind::Claude).parent_path() / "notes.txt", "x");
  ASSERT_TRUE(remove_agent_skill(m.paths, AgentKind::Claude));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(file.parent_path() / "notes.txt"));
  ASSERT_TRUE(remove_agent_skill(m.paths, AgentKind::Codex));
  EXPECT_FALSE(fs::exists(agent_skill_path(m.paths.home, AgentKind::Codex).parent_path()));
}

// A SKILL.md kept in the user's dotfiles and linked into place stays a link after a write.
TEST(AgentSkills, AWriteThroughALinkReplacesTheFileItNames) {
  Machine m;
  const fs::path kept = m.dir.write("dotfiles/SKILL.md", "my old copy\n");
  const fs::path file = agent_skill_path(m.paths.home, AgentKind::Claude);
  fs::create_directories(file.parent_path());
  fs::create_symlink(kept, file);
  ASSERT_TRUE(write_agent_skill(m.paths, AgentKind::Claude));
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(fs::read_symlink(file), kept);
  EXPECT_EQ(base::read_file(kept).value(), agent_skill_text());
  EXPECT_EQ(skill_status(m.paths, AgentKind::Claude), AgentSkillState::Installed);
  EXPECT_FALSE(fs::exists(file.parent_path() / "SKILL.md.tmp"));
}

TEST(LocalCliIntegration, ReportsTheStatesAndTellsItsObservers) {
  Machine m;
  LocalCliIntegration integration(m.paths, "/usr/bin");
  EXPECT_FALSE(integration.status());
  int told = 0;
  const auto id = integration.observe([&] { ++told; });
  integration.start_up();
  ASSERT_TRUE(integration.status());
  EXPECT_EQ(state_name(integration.status()->command), "Missing");
  EXPECT_EQ(skill_state(integration.status(), AgentKind::Generic), AgentSkillState::Missing);
  ASSERT_TRUE(install_command(m.paths, "/usr/bin"));
  ASSERT_TRUE(write_agent_skill(m.paths, AgentKind::Generic));
  integration.refresh();
  EXPECT_EQ(state_name(integration.status()->command), "Installed");
  EXPECT_EQ(skill_state(integration.status(), AgentKind::Generic), AgentSkillState::Installed);
  EXPECT_EQ(told, 2);
  integration.unobserve(id);
  integration.refresh();
  EXPECT_EQ(told, 2);
  // Without paths nothing can be installed.
  LocalCliIntegration none(std::nullopt, "");
  none.refresh();
  EXPECT_EQ(state_name(none.status()->command), "Unavailable");
}

// With a runner the check leaves the asking thread: the status stays absent ("Checking…")
// until its answer comes back, and of two checks only the newer one's answer counts.
TEST(LocalCliIntegration, ChecksOffTheAskingThreadAndKeepsTheNewestAnswer) {
  Machine m;
  std::vector<std::function<void()>> background, back;
  auto integration = std::make_shared<LocalCliIntegration>(
      m.paths, "/usr/bin", [&](std::function<void()> job) { background.push_back(std::move(job)); },
      [&](std::function<void()> job) { back.push_back(std::move(job)); });
  int told = 0;
  integration->observe([&] { ++told; });
  integration->refresh();
  integration->refresh();
  EXPECT_FALSE(integration->status()) << "nothing checked on the asking thread";
  ASSERT_EQ(background.size(), 2u);
  background[0]();
  ASSERT_TRUE(install_command(m.paths, "/usr/bin"));
  background[1]();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_FALSE(integration->status()) << "absent until an answer is back";
  back[1]();
  ASSERT_TRUE(integration->status());
  EXPECT_EQ(state_name(integration->status()->command), "Installed");
  // The older check's answer, late, changes nothing.
  back[0]();
  EXPECT_EQ(state_name(integration->status()->command), "Installed");
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace korvane::cli
