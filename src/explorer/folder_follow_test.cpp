// The probe's answers as hosts give them, the host rule of the shell's reports and when
// the set-up is offered.
#include "explorer/folder_follow.h"

#include <gtest/gtest.h>

namespace korvane::explorer {
namespace {

// Each case is a whole probe output. A want of nullopt means the reader rejects the output; an
// answer with FollowShell::None means it was read but there is nothing to set up. The two must
// stay apart, because an unreadable answer yields no host name to compare reports with.
TEST(FolderFollow, ProbeAnswersReadAsTheHostGaveThem) {
  struct Case {
    const char* name;
    const char* output;
    std::optional<FollowAnswer> want;
  };
  // The startup file can survive when the shell does not: a bash that already reports keeps
  // BashProfile but becomes None, while .profile alone gives neither shell nor file. Lines before
  // the first marker are skipped, and a missing shell, host or configured line, or an empty host,
  // rejects the answer.
  const Case cases[] = {
      {"bash reading .bashrc", "@@shell bash\n@@host web-1\n@@file .bashrc\n@@configured no\n",
       FollowAnswer{"web-1", FollowShell::Bash, StartupFile::Bashrc}},
      {"CRLF lines, zsh", "@@shell zsh\r\n@@host db\r\n@@file .zshrc\r\n@@configured no\r\n",
       FollowAnswer{"db", FollowShell::Zsh, StartupFile::Zshrc}},
      {"already reporting", "@@shell bash\n@@host h\n@@file .bash_profile\n@@configured yes\n",
       FollowAnswer{"h", FollowShell::None, StartupFile::BashProfile}},
      {"only .profile", "@@shell bash\n@@host h\n@@file .profile\n@@configured no\n",
       FollowAnswer{"h", FollowShell::None, std::nullopt}},
      {"fish", "@@shell fish\n@@host h\n@@file \n@@configured no\n",
       FollowAnswer{"h", FollowShell::None, std::nullopt}},
      {"a login banner first", "Welcome!\n@@shell bash\n@@host h\n@@file .bash_login\n@@configured no\n",
       FollowAnswer{"h", FollowShell::Bash, StartupFile::BashLogin}},
      {"empty host", "@@shell bash\n@@host \n@@file .bashrc\n@@configured no\n", std::nullopt},
      {"no host", "@@shell bash\n@@file .bashrc\n@@configured no\n", std::nullopt},
      {"no shell line", "@@host h\n@@file .bashrc\n@@configured no\n", std::nullopt},
      {"no configured line", "@@shell bash\n@@host h\n@@file .bashrc\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_follow_probe(c.output), c.want) << c.name;
}

TEST(FolderFollow, ReportsCountForTheHostAndTheOfferComesOncePerConnection) {
  // A link without a probe answer stands for a probe that is still running.
  FollowLink probing;
  FollowLink answered;
  // The capital W makes the WEB-1 and web-1 checks below depend on case folding.
  answered.probe = FollowAnswer{"Web-1", FollowShell::Bash, StartupFile::Bashrc};
  EXPECT_TRUE(report_is_of_host(std::nullopt, nullptr)) << "a report without a host is the terminal's";
  EXPECT_FALSE(report_is_of_host("web-1", nullptr));
  EXPECT_FALSE(report_is_of_host("web-1", &probing)) << "no host name to compare with yet";
  EXPECT_TRUE(report_is_of_host("WEB-1", &answered));
  EXPECT_FALSE(report_is_of_host("web-2", &answered));
  // Each literal is split after \x9F because a hex escape takes every hex digit that follows, so a
  // joined "e" or "E" would become part of the escape. The two non-ASCII bytes are equal on both
  // sides, and just the ASCII letters differ in case.
  EXPECT_TRUE(
      same_follow_host("stra\xC3\x9F"
                       "e",
                       "STRA\xC3\x9F"
                       "E"));
  EXPECT_FALSE(same_follow_host("\xC3\xA9", "\xC3\x89")) << "only ASCII letters fold";

  struct Case {
    const char* name;
    OfferFacts facts;
    bool want;
  };
  // Copies of the answered link with one thing changed, so that a refused offer can be put down to
  // that change alone.
  FollowLink asked = answered;
  asked.asked = true;
  FollowLink nothing_to_do = answered;
  nothing_to_do.probe = FollowAnswer{"web-1", FollowShell::None, StartupFile::Bashrc};
  // The facts are, in order, the link, whether the shell reports already, the host it reported and
  // whether the pane is connected. The first row is the wanted case, and the refusals depart from
  // it. The last row shows that reports naming another host do not count as this host's, so the
  // offer still stands.
  const Case cases[] = {
      {"answered, silent shell", {&answered, false, std::nullopt, true}, true},
      {"no link", {nullptr, false, std::nullopt, true}, false},
      {"still probing", {&probing, false, std::nullopt, true}, false},
      {"asked before", {&asked, false, std::nullopt, true}, false},
      {"nothing to set up", {&nothing_to_do, false, std::nullopt, true}, false},
      {"not connected", {&answered, false, std::nullopt, false}, false},
      {"reports already, no host", {&answered, true, std::nullopt, true}, false},
      {"reports already, same host", {&answered, true, "web-1", true}, false},
      {"reports for another machine", {&answered, true, "laptop", true}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(follow_offer_wanted(c.facts), c.want) << c.name;
}

TEST(FolderFollow, TheSetUpNamesItsFileAndCarriesTheHookEscaped) {
  // In sh -c, the word after the script becomes $0 and the next one $1. The words sh and
  // .bash_profile therefore make f the path of that file in the home folder.
  const std::string bash = follow_install_script(FollowShell::Bash, StartupFile::BashProfile);
  EXPECT_TRUE(bash.starts_with("sh -c 'exec 2>&1; f=\"$HOME/$1\";")) << bash;
  EXPECT_NE(bash.find("' sh .bash_profile '"), std::string::npos);
  // Inside the last quoted word nothing can end the quote or be expanded by sh.
  const std::string hook = bash.substr(bash.find("' sh .bash_profile '") + 20);
  EXPECT_EQ(hook.back(), '\'');
  EXPECT_EQ(hook.substr(0, hook.size() - 1).find('\''), std::string::npos);
  EXPECT_NE(hook.find("PROMPT_COMMAND"), std::string::npos);
  EXPECT_NE(hook.find("HOSTNAME"), std::string::npos);
  const std::string zsh = follow_install_script(FollowShell::Zsh, StartupFile::Zshrc);
  EXPECT_NE(zsh.find("add-zsh-hook precmd __korvane_osc7"), std::string::npos);
  EXPECT_NE(zsh.find("${HOST-}"), std::string::npos);
  // The zsh script must not carry the bash hook's variable.
  EXPECT_EQ(zsh.find("PROMPT_COMMAND"), std::string::npos);
  EXPECT_NE(follow_probe_command().find(std::string(kFollowMarker)), std::string::npos);
}

}  // namespace
}  // namespace korvane::explorer
