/*
 * Checks both directions of the conversion between SSH prompts and the terminal's questions. One
 * test feeds each prompt of a table to connection_question and compares the kind, title, start of
 * the message and input fields. The other turns answers back with prompt_answer and checks that
 * the kind and the typed texts survive.
 */
#include "ssh_terminal/questions.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"

namespace korvane::ssh_terminal {
namespace {

using terminal::ConnectionQuestion;
using terminal::QuestionAnswer;
using terminal::QuestionField;

TEST(Questions, EachPromptBecomesAQuestionWithItsTexts) {
  // The expected titles and messages are English literals, so the locale is set before any
  // question is built.
  i18n::set_current_locale_value(i18n::Locale::En);
  ssh::AuthPrompt codes{.kind = ssh::AuthPrompt::Kind::KeyboardInteractive,
                        .instructions = "Codes below",
                        .prompts = {{"Code:", true}, {"PIN:", false}}};
  struct Case {
    ssh::ConnectionPrompt prompt;
    ConnectionQuestion::Kind kind;
    std::string title;
    // Compared as a prefix: a case fixes only the lines it cares about, and the message may go on
    // after them.
    std::string message_start;
    std::vector<QuestionField> fields;
  };
  const Case cases[] = {
      {ssh::LoginPrompt{std::nullopt, ssh::AuthPrompt{.kind = ssh::AuthPrompt::Kind::Password}},
       ConnectionQuestion::Kind::Login,
       "SSH login",
       "Enter the password to log in",
       {{"Password", false}}},
      // A keyboard-interactive login without a name of its own takes the usual title.
      {ssh::LoginPrompt{std::nullopt, codes},
       ConnectionQuestion::Kind::Login,
       "SSH authentication",
       "Codes below",
       {{"Code:", true}, {"PIN:", false}}},
      {ssh::UnknownHostKey{"h", "ssh-ed25519", "SHA256:x", std::nullopt, 22},
       ConnectionQuestion::Kind::UnknownHostKey,
       "First connection to this host",
       "Host: h:22\n",
       {}},
      {ssh::ChangedHostKey{"db.lan", "ssh-ed25519", {"SHA256:old1", "SHA256:old2"}, "SHA256:new", std::nullopt, 22},
       ConnectionQuestion::Kind::ChangedHostKey,
       "Server host key changed",
       "Host: db.lan:22\nAlgorithm: ssh-ed25519\nSaved fingerprint: SHA256:old1, SHA256:old2\n",
       {}},
  };
  for (const auto& c : cases) {
    const ConnectionQuestion q = connection_question(c.prompt);
    // The title is printed with a failure because it tells which row of the table failed.
    EXPECT_EQ(q.kind, c.kind) << c.title;
    EXPECT_EQ(q.title, c.title);
    EXPECT_TRUE(q.message.starts_with(c.message_start)) << q.message;
    EXPECT_EQ(q.fields, c.fields) << c.title;
  }
}

TEST(Questions, AnswersKeepTheirKindAndTexts) {
  EXPECT_EQ(prompt_answer(QuestionAnswer::trust()).kind, ssh::PromptAnswer::Kind::Trust);
  EXPECT_EQ(prompt_answer(QuestionAnswer::cancel()).kind, ssh::PromptAnswer::Kind::Cancel);
  std::vector<base::SecretString> typed;
  typed.emplace_back("123456");
  typed.emplace_back("0000");
  const ssh::PromptAnswer texts = prompt_answer(QuestionAnswer::texts(std::move(typed)));
  ASSERT_EQ(texts.kind, ssh::PromptAnswer::Kind::Answers);
  // ASSERT leaves the test here on a wrong count, before the indexing below could run past the
  // end.
  ASSERT_EQ(texts.answers.size(), 2u);
  EXPECT_EQ(texts.answers[0].view(), "123456");
  EXPECT_EQ(texts.answers[1].view(), "0000");
}

}  // namespace
}  // namespace korvane::ssh_terminal
