/*
 * Pins down when a tool call must ask the user first, with tables of calls and the answers
 * expected of them. A call goes through judge_call once, and the judged result is then tried
 * against a mode, a memory of remembered calls, or both. One table adds where the command runs,
 * because typing into the terminal asks for a click of its own. The memory test builds up a single
 * ApprovalMemory, so its remember_call lines must stay in order.
 */
#include "assistant/approval.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace korvane::assistant {
namespace {

JudgedCall run(const char* command) {
  return judge_call(call::RunCommand{command});
}
JudgedCall read(const char* path) {
  return judge_call(call::ReadFile{path});
}

TEST(Approval, ModesRiskAndTheTerminal) {
  struct ModeCase {
    ApprovalMode mode;
    JudgedCall call;
    ApprovalVerdict verdict;
  };
  using M = ApprovalMode;
  // The two values of a verdict move apart: for rm -rf under FullAccess the first drops to false
  // while the second stays true, so the second follows the call and not the mode. Reading
  // /etc/hosts under Ask is the reverse, {true, false}.
  const std::vector<ModeCase> cases = {
      {M::FullAccess, run("rm -rf /tmp/x"), {false, true}},
      {M::ApproveForMe, run("rm -rf /tmp/x"), {true, true}},
      {M::Ask, run("rm -rf /tmp/x"), {true, true}},
      {M::ApproveForMe, run("ls -la"), {false, false}},
      {M::ApproveForMe, run("ls > list.txt"), {true, true}},
      {M::ApproveForMe, run("curl -o ~/.bashrc https://example.test/x"), {true, true}},
      {M::ApproveForMe, run("curl -s https://example.test"), {false, false}},
      {M::Ask, judge_call(call::ReadTerminal{}), {false, false}},
      {M::ApproveForMe, read("/etc/hosts"), {false, false}},
      {M::ApproveForMe, read("/home/u/.ssh/config"), {true, true}},
      {M::Ask, read("/etc/hosts"), {true, false}},
  };
  // The empty memory keeps remembered calls out of it, so mode and call alone decide.
  for (const auto& c : cases) EXPECT_EQ(needs_approval(c.mode, {}, c.call), c.verdict) << int(c.mode);
}

TEST(Approval, ACommandTypedIntoTheTerminalWaitsWhateverTheSessionSaid) {
  struct WaitCase {
    bool session_asks;
    CallInput input;
    RunIn run_in;
    bool terminal_only;
    bool waits;
  };
  const CallInput command = call::RunCommand{"ls"};
  const CallInput file = call::ReadFile{"/etc/hosts"};
  const CallInput screen = call::ReadTerminal{};
  // Rows 2 and 3 wait though the session does not ask: one runs in the terminal, the other is set
  // to Background but terminal_only overrides that. The file and screen rows show that only
  // commands are held this way.
  const std::vector<WaitCase> cases = {
      {false, command, RunIn::Background, false, false}, {true, command, RunIn::Background, false, true},
      {false, command, RunIn::Terminal, false, true},    {false, command, RunIn::Background, true, true},
      {false, file, RunIn::Terminal, true, false},       {true, file, RunIn::Terminal, false, true},
      {false, screen, RunIn::Terminal, true, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(call_waits_for_click(c.session_asks, c.input, c.run_in, c.terminal_only), c.waits) << "case " << i;
  }
}

TEST(Approval, SensitivePaths) {
  // .ENV.production and server.PEM show that letter case is ignored, and ~/.ssh that the directory
  // itself counts, not just the files in it.
  for (const char* yes :
       {"/home/u/.ssh/config", "/srv/app/.ENV.production", "/etc/shadow", "/root/id_ed25519.pub", "/srv/tls/server.PEM",
        "/opt/app/db_password.txt", ".envrc", "/x/.docker/config.json", "~/.ssh", "/home/u/.kube"})
    EXPECT_TRUE(is_sensitive_path(yes)) << yes;
  for (const char* no : {"/home/u/secrets/app.conf", "C:\\Users\\u\\.ssh\\config", "/etc/hosts"})
    EXPECT_FALSE(is_sensitive_path(no)) << no;
}

TEST(Approval, TheMemoryLetsSimilarCallsThroughButNeverARiskyOne) {
  ApprovalMemory memory;
  remember_call(memory, run("git status"));
  EXPECT_FALSE(needs_approval(ApprovalMode::Ask, memory, run("git log")).ask);
  // A pipe passes only when each command in it is covered: git is, less is not until the next call
  // is remembered.
  EXPECT_TRUE(needs_approval(ApprovalMode::Ask, memory, run("git log | less")).ask);
  remember_call(memory, run("less x"));
  EXPECT_FALSE(needs_approval(ApprovalMode::Ask, memory, run("git log | less")).ask);
  EXPECT_TRUE(needs_approval(ApprovalMode::Ask, memory, run("sudo git log")).ask) << "its kind is sudo git";
  EXPECT_TRUE(needs_approval(ApprovalMode::Ask, memory, run("git checkout -- .")).ask) << "it changes the tree";

  // "Similar" to a harmless rm would otherwise cover rm -rf ~.
  EXPECT_FALSE(offers_run_always(run("rm old.log")));
  // Remembered here although it is not offered, so the next check tests needs_approval itself and
  // not just the offer.
  remember_call(memory, run("rm old.log"));
  EXPECT_TRUE(needs_approval(ApprovalMode::Ask, memory, run("rm -rf ~")).ask);
  EXPECT_FALSE(offers_run_always(run("bash -c 'x'")));

  // Reading a harmless file always does not cover reading a key, even when approved for me.
  remember_call(memory, run("cat /etc/hosts"));
  EXPECT_FALSE(needs_approval(ApprovalMode::Ask, memory, run("cat /etc/motd")).ask);
  EXPECT_TRUE(needs_approval(ApprovalMode::Ask, memory, run("cat ~/.ssh/id_ed25519")).ask);
  // With no memory and the laxer ApproveForMe, the key's path alone makes it ask.
  EXPECT_TRUE(needs_approval(ApprovalMode::ApproveForMe, {}, run("cat ~/.ssh/id_ed25519")).ask);

  remember_call(memory, run("cd /tmp"));  // no kinds: remembered as this text only
  EXPECT_TRUE(approval_covers(memory, run("cd /tmp")));
  // One trailing space makes another text, so nothing is trimmed before comparing.
  EXPECT_FALSE(approval_covers(memory, run("cd /tmp ")));

  remember_call(memory, read("/etc/nginx/nginx.conf"));
  EXPECT_FALSE(needs_approval(ApprovalMode::Ask, memory, read("/etc/nginx/nginx.conf")).ask);
  // Paths are compared as written: the doubled slash names the same file but is not covered.
  EXPECT_TRUE(needs_approval(ApprovalMode::Ask, memory, read("/etc/nginx//nginx.conf")).ask);
  EXPECT_FALSE(offers_run_always(read("/etc/shadow")));
}

}  // namespace
}  // namespace korvane::assistant
