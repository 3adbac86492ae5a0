/*
 * Translates in both directions between the connection's prompts and the terminal's questions.
 * Going out, connection_question picks a builder by prompt type, and the builder adds title,
 * message and input fields. Coming back, prompt_answer turns the user's choice into the reply that
 * the waiting connection step receives.
 */
#include "net_terminal/questions.h"

#include <string>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "net_terminal/describe.h"
#include "terminal/translate.h"

namespace korvane::net_terminal {
namespace {

using terminal::ConnectionQuestion;
using terminal::tr;

// The separator goes in only once there is text: a and b give a, separator, b, and an empty list
// gives an empty string.
std::string join_saved(const std::vector<std::string>& fingerprints) {
  const std::string separator = tr("common.list.separator");
  std::string out;
  for (const auto& f : fingerprints) out += (out.empty() ? "" : separator) + f;
  return out;
}

ConnectionQuestion login_question(const net::LoginPrompt& login) {
  const std::string title = auth_prompt_title(login);
  return {.kind = ConnectionQuestion::Kind::Login,
          .title = base::is_blank(title) ? tr("workspace.auth.title") : title,
          .message = auth_prompt_instructions(login),
          .fields = auth_prompt_field(login)};
}

// Without fields there is nothing to type: the question is settled by trusting or cancelling.
ConnectionQuestion unknown_key_question(const net::UnknownHostKey& unknown) {
  return {.kind = ConnectionQuestion::Kind::UnknownHostKey,
          .title = tr("workspace.host_key.unknown_title"),
          .message = describe_unknown_host(unknown),
          .fields = {}};
}

ConnectionQuestion changed_key_question(const net::ChangedHostKey& changed) {
  // The arguments only point at their texts: these must outlive the lookup.
  const std::string port = std::to_string(changed.port), saved = join_saved(changed.saved_fingerprints);
  i18n::Args args{{"host", changed.host},
                  {"port", port},
                  {"algorithm", changed.algorithm},
                  {"old", saved},
                  {"fingerprint", changed.fingerprint}};
  const char* key = "workspace.host_key.changed";
  // The jump host's argument and the key that uses it are set together.
  if (changed.jump_host) {
    args.emplace_back("jump_host", *changed.jump_host);
    key = "workspace.host_key.changed_via_jump_host";
  }
  return {.kind = ConnectionQuestion::Kind::ChangedHostKey,
          .title = tr("workspace.host_key.changed_title"),
          .message = tr(key, args),
          .fields = {}};
}

}  // namespace

// The last case uses std::get, which throws for any type not handled above, so a new prompt type
// needs its own branch.
ConnectionQuestion connection_question(const net::ConnectionPrompt& prompt) {
  if (const auto* login = std::get_if<net::LoginPrompt>(&prompt)) return login_question(*login);
  if (const auto* unknown = std::get_if<net::UnknownHostKey>(&prompt)) return unknown_key_question(*unknown);
  return changed_key_question(std::get<net::ChangedHostKey>(prompt));
}

// Trust is given only for an explicit Trust; Cancel and any unlisted kind end as a cancelled
// prompt. The answer is taken by value so that its texts can be moved on.
net::PromptAnswer prompt_answer(terminal::QuestionAnswer answer) {
  using K = terminal::QuestionAnswer::Kind;
  switch (answer.kind) {
    case K::Trust: return net::PromptAnswer::trust();
    case K::Answers: return net::PromptAnswer::texts(std::move(answer.answers));
    case K::Cancel: break;
  }
  return net::PromptAnswer::cancel();
}

}  // namespace korvane::net_terminal
