/*
 * Plays a server's output to the automatic login and checks which prompt it sees and what it would
 * type. The first test goes through single outputs in a table; others follow a login through its
 * phases, from the first prompt to its end or to the user taking over. Feeding and asking are
 * separate calls, and since the login knows no time, the tests leave out the session's wait for
 * silence.
 */
#include "telnet/login.h"
#include "telnet/testing/prompt_tail.h"

#include <gtest/gtest.h>

namespace korvane::telnet {
namespace {

// Empty prompt settings select the usual prompts.
AutoLogin login(std::string user, std::optional<std::string> password, std::string up = "", std::string pp = "") {
  std::optional<base::SecretString> p;
  if (password) p.emplace(*password);
  return AutoLogin(std::move(user), std::move(p), up, pp);
}

std::string answer_of(AutoLogin& l) {
  auto a = l.answer();
  return a ? std::string(a->view()) : "<none>";
}

TEST(AutoLogin, PromptsAtTheEndOfTheOutput) {
  struct Case {
    const char* name;
    std::string output;
    std::string user_prompt, password_prompt;
    PromptKind kind;
  };
  // Line breaks clear the line, so "last login: never" is gone by the time "$ " is compared; a
  // backspace takes the x off "login:x".
  const Case cases[] = {
      {"login with a space", "router Login: ", "", "", PromptKind::User},
      {"capitals", "LOGIN:", "", "", PromptKind::User},
      {"user name", "User Name:", "", "", PromptKind::User},
      {"password", "Password:  ", "", "", PromptKind::Password},
      {"named account is not the usual password prompt", "Password for admin:", "", "", PromptKind::None},
      {"unless set so", "Password for admin:", "", "  ADMIN: ", PromptKind::Password},
      {"more on the line", "login: x", "", "", PromptKind::None},
      {"a banner line before", "last login: never\r\nwelcome\r\n$ ", "", "", PromptKind::None},
      {"colours stripped", "\x1b[1mlogin:\x1b[0m ", "", "", PromptKind::User},
      {"osc title stripped", "\x1b]0;box\x07Username:", "", "", PromptKind::User},
      {"own user prompt", "Who are you?", " who are you? ", "", PromptKind::User},
      {"blank setting means the defaults", "login:", "   ", "", PromptKind::User},
      {"backspace", "login:x\b", "", "", PromptKind::User},
  };
  for (const auto& c : cases) {
    auto l = login("admin", "pw", c.user_prompt, c.password_prompt);
    l.feed(c.output);
    EXPECT_EQ(l.prompt_at_end(), c.kind) << c.name;
  }
}

TEST(AutoLogin, UserThenPasswordThenDone) {
  auto l = login("admin", "pw");
  l.feed("Welcome\r\nlogin: ");
  EXPECT_EQ(answer_of(l), "admin\r");
  EXPECT_EQ(answer_of(l), "<none>");  // the same prompt is not answered twice
  // The echoed name ends with a line break, so only "Password: " is left to compare.
  l.feed("admin\r\nPassword: ");
  EXPECT_EQ(answer_of(l), "pw\r");
  EXPECT_TRUE(l.finished());
  l.feed("\r\nlogin: ");
  EXPECT_EQ(l.prompt_at_end(), PromptKind::None);
}

TEST(AutoLogin, ARefusedLoginIsNotAnsweredAgain) {
  auto l = login("admin", "pw");
  l.feed("login: ");
  EXPECT_EQ(answer_of(l), "admin\r");
  // The user name went out already, so this second prompt ends the login instead of repeating it.
  l.feed("\r\nLogin incorrect\r\nlogin: ");
  EXPECT_EQ(answer_of(l), "<none>");
  EXPECT_TRUE(l.finished());
}

TEST(AutoLogin, EmptyUserOrNoPassword) {
  // A password prompt is answered even without a user-name prompt before it.
  auto device = login("", "pw");
  device.feed("Password:");
  EXPECT_EQ(answer_of(device), "pw\r");
  auto empty_user = login("", "pw");
  empty_user.feed("login:");
  EXPECT_EQ(answer_of(empty_user), "<none>");
  EXPECT_TRUE(empty_user.finished());
  auto no_password = login("admin", std::nullopt);
  no_password.feed("Password:");
  EXPECT_EQ(answer_of(no_password), "<none>");
  EXPECT_TRUE(no_password.finished());
}

TEST(AutoLogin, TypingTakesOverButEscapeSequencesDoNot) {
  auto l = login("admin", "pw");
  l.user_typed("\x1b[A");
  l.user_typed("");
  EXPECT_FALSE(l.finished());
  l.user_typed("\r");
  EXPECT_TRUE(l.finished());
}

TEST(PromptWatch, KeepsOnlyTheLastBytesOfALongLine) {
  PromptWatch w;
  // Of these 2006 bytes the last 512 stay: 506 x and the six of "login:".
  w.feed(std::string(2000, 'x') + "login:");
  EXPECT_EQ(testing::tail(w).size(), PromptWatch::kMaxTail);
  EXPECT_TRUE(w.ends_with_any({"login:"}));
}

}  // namespace
}  // namespace korvane::telnet
