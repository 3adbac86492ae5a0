/*
 * Checks the parts of remote commands that need no server: error texts, signal names and the
 * sorting of connection failures. Errors are built by hand and passed to
 * classify_exec_connect_failure with each relevant pair of host-key flags, the flags that
 * refuse_host_key_question sets on a real connection. Texts are compared word for word, so a
 * change of wording has to be made here too.
 */
#include "ssh/exec/exec.h"

#include <gtest/gtest.h>

#include <vector>

#include "ssh/exec/testing/debug_text.h"

namespace korvane::ssh {
namespace {

ConnectPlan plan(std::string user) {
  ConnectPlan p;
  p.user = std::move(user);
  p.address = "db.example";
  p.port = 2222;
  return p;
}

TEST(ExecError, Texts) {
  using K = ExecError::Kind;
  // The endpoint with quotes and spaces shows that it is inserted as it stands, neither trimmed
  // nor escaped.
  const std::vector<std::pair<ExecError, std::string>> cases = {
      {{K::RuntimeFailed}, "couldn't start the connection"},
      {{K::CommandFailed}, "couldn't run the command"},
      {{K::Aborted}, "nothing read the output, so the command was abandoned"},
      {{K::Refused}, "the server refused to run the command"},
      {{K::Disconnected}, "the connection closed before the command finished"},
      {{K::HostKeyChanged, " \"x@y:1\" "}, "the host key of  \"x@y:1\"  doesn't match the saved one"},
      {{K::HostKeyUnknown, "@h:22"}, "the host key of @h:22 isn't trusted yet"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(text_of(error), text);
    // Wrapping in the general Error must leave the wording unchanged.
    EXPECT_EQ(Error(error).text(), text);
  }
  EXPECT_EQ(testing::debug_of(ExecError{K::Aborted}), "Aborted");
  EXPECT_EQ(testing::debug_of(ExecError{K::HostKeyUnknown, "a@b:1"}), "HostKeyUnknown { endpoint: \"a@b:1\" }");
}

TEST(ExecSignal, CommonNamesStayOthersAreMarked) {
  for (const char* name : {"ABRT", "ALRM", "FPE", "HUP", "ILL", "INT", "KILL", "PIPE", "QUIT", "SEGV", "TERM", "USR1"})
    EXPECT_EQ(signal_text(name), name);
  // Names match exactly, so lower case and the SIG prefix count as other names. For the empty name
  // the search succeeds trivially, and only the inequality shows that a mark was added.
  for (const char* name : {"USR2", "term", "", "SIGTERM"}) {
    auto text = signal_text(name);
    EXPECT_NE(text.find(name), std::string::npos);
    EXPECT_NE(text, name);
  }
}

TEST(ExecConnectFailure, ClassesByHostKeyAndMissingAnswer) {
  struct Case {
    const char* name;
    Error error;
    bool unknown, changed;
    ExecFailureKind kind;
    std::string text;
  };
  const Error refused =
      Error(ConnectError{ConnectError::Kind::Unreachable, "db.example", 2222}, io_error(ECONNREFUSED));
  // The missing answer is the cause beneath a route error: the kind has to come from the inner
  // error while the text stays that of the outer one.
  const Error missing = Error(RouteError{RouteError::Kind::Jump, 0, "hop"}, Error(MissingAnswer{0, false}));
  const std::vector<Case> cases = {
      {"changed wins", refused, true, true, ExecFailureKind::KeyChanged,
       "the host key of alice@db.example:2222 doesn't match the saved one"},
      {"unknown", refused, true, false, ExecFailureKind::KeyUnknown,
       "the host key of alice@db.example:2222 isn't trusted yet"},
      {"missing answer anywhere in the chain", missing, false, false, ExecFailureKind::NeedsAnswer,
       "jump host \u201chop\u201d"},
      {"anything else", refused, false, false, ExecFailureKind::Other, "couldn't connect to db.example:2222"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = classify_exec_connect_failure(c.error, c.unknown, c.changed, plan("alice"));
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.error.text(), c.text);
    // A host-key failure travels alone.
    if (c.unknown || c.changed) {
      EXPECT_EQ(f.error.cause(), nullptr);
    }
  }
  // An empty user still leaves the "@" in place.
  EXPECT_EQ(exec_endpoint(plan("")), "@db.example:2222");
}

TEST(ExecConnectFailure, PromptSinkNotesHostKeysAndTakesNothing) {
  HostKeySeen seen;
  EXPECT_FALSE(refuse_host_key_question(seen, LoginPrompt{}));
  // A login prompt is refused as well but is no host-key question, so it leaves both flags unset.
  EXPECT_FALSE(seen.unknown_seen || seen.changed_seen);
  EXPECT_FALSE(refuse_host_key_question(seen, UnknownHostKey{}));
  EXPECT_TRUE(seen.unknown_seen);
  EXPECT_FALSE(seen.changed_seen);
  EXPECT_FALSE(refuse_host_key_question(seen, ChangedHostKey{}));
  EXPECT_TRUE(seen.changed_seen);
}

}  // namespace
}  // namespace korvane::ssh
