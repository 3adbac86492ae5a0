/*
 * Answers a server's keyboard-interactive login questions from a saved password, a generated
 * one-time code or the user. Each request from the server is read into a struct, code questions
 * are filled first, a lone hidden question may take the saved password, and what is still empty
 * goes to the user. The answers are sent with the same libssh call that started the exchange, and
 * its result decides whether another round follows. Password and code state belong to the caller
 * and carry over from one login attempt to the next, so a failed attempt changes how the next one
 * answers.
 */
#include <libssh/libssh.h>

#include <chrono>

#include "ssh/auth/auth.h"
#include "ssh/auth/secret.h"
#include "ssh/connection/session.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {
namespace {

using base::SecretString;

struct InfoRequest {
  std::string name;
  std::string instructions;
  std::vector<KeyboardQuestion> prompts;
};

// Valid only after ssh_userauth_kbdint returned SSH_AUTH_INFO. Null strings from the library
// become empty ones.
InfoRequest read_request(ssh_session s) {
  InfoRequest r;
  const char* name = ssh_userauth_kbdint_getname(s);
  const char* instr = ssh_userauth_kbdint_getinstruction(s);
  r.name = name ? name : "";
  r.instructions = instr ? instr : "";
  int n = ssh_userauth_kbdint_getnprompts(s);
  for (int i = 0; i < n; ++i) {
    char echo = 0;
    const char* text = ssh_userauth_kbdint_getprompt(s, static_cast<unsigned>(i), &echo);
    r.prompts.push_back({text ? text : "", echo != 0});
  }
  return r;
}

// Answers are matched to prompts by index, so the vector must follow the order of the request's
// prompts.
void set_answers(ssh_session s, const std::vector<SecretString>& answers) {
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // The library copies the text and wipes its copy when the exchange is done.
    ssh_userauth_kbdint_setanswer(s, static_cast<unsigned>(i), answers[i].c_str());
  }
}

void wipe(std::optional<SecretString>& s) {
  s.reset();
}

// Lives for one login call and spans all its requests, since a server may ask for password and
// code in separate rounds.
struct LoginFlags {
  bool password_offered = false;
  bool password_sent = false;
  bool code_sent = false;
};

// Fills the code questions of one request; an error only when cancelled while
// waiting for a fresh code period.
asio::awaitable<Result<void>> answer_codes(ConnectionTask& task, const InfoRequest& req, OneTimeCodeState& otp,
                                           const std::shared_ptr<keychain::SecretSource>& secrets,
                                           std::vector<SecretString>& answers, LoginFlags& flags) {
  std::vector<std::string> texts;
  for (const auto& p : req.prompts) texts.push_back(p.text);
  auto marks = classify_prompt(otp.one_time_code.prompt, req.name, req.instructions, texts);
  // Leaves before the secret source is touched, so the seed is loaded only once a code is really
  // asked for.
  if (std::find(marks.begin(), marks.end(), true) == marks.end()) co_return Result<void>{};
  if (otp.key_state == OneTimeCodeState::Key::NotLoaded) {
    auto seed = co_await load_saved_secret(task, secrets, otp.one_time_code.secret);
    // Set before the result is looked at: a missing or undecodable seed stays None and is not
    // loaded again on later requests.
    otp.key_state = OneTimeCodeState::Key::None;
    if (seed) {
      auto key = decode_otp_secret(seed->view());
      seed.reset();
      if (key) {
        otp.key = std::move(*key);
        otp.key_state = OneTimeCodeState::Key::Loaded;
      }
    }
  }
  // Without a key the answers stay empty, and the caller treats these questions like any other
  // open one.
  if (otp.key_state != OneTimeCodeState::Key::Loaded) co_return Result<void>{};
  auto since_epoch = task.wall_clock().now().time_since_epoch();
  std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  std::uint64_t step = seconds > 0 ? static_cast<std::uint64_t>(seconds) / 30 : 0;
  // After a failure, a period that was already used is skipped. With last_step 100 and the clock
  // at 3010 s, step is 100, becomes 101, and the wait ends at 3030 s.
  if (otp.failures != 0 && otp.last_step && step <= *otp.last_step) {
    step = *otp.last_step + 1;
    // The server has seen the last code: wait for the next period, which does not
    // count against the connection's time limits.
    task.set_waiting(true);
    auto wake = co_await task.sleep_until(std::chrono::system_clock::time_point(std::chrono::seconds(step * 30)));
    // Cleared before the cancel check so that both ways out leave the task no longer waiting.
    task.set_waiting(false);
    if (wake == ConnectionTask::Wake::Cancelled) co_return std::unexpected(cancelled_error());
  }
  otp.last_step = step;
  SecretString code = totp_code(otp.key, step);
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (marks[i]) answers[i] = SecretString(code.view());
  flags.code_sent = true;
  co_return Result<void>{};
}

}  // namespace

// Puts a single question to the user and accepts exactly one answer; a reply with none or several
// is InvalidReply.
asio::awaitable<Result<SecretString>> ask_secret(ConnectionTask& task, AuthPrompt question,
                                                 const std::optional<std::string>& jump_host) {
  // Built first because the question is moved into the prompt below.
  MissingAnswer missing{question.kind == AuthPrompt::Kind::Passphrase ? std::uint8_t{1} : std::uint8_t{0},
                        question.rejected};
  ConnectionPrompt prompt = LoginPrompt{std::nullopt, std::move(question)};
  auto answer = co_await connection_prompt_step(task, std::move(prompt), jump_host, missing);
  if (!answer) co_return std::unexpected(answer.error());
  if (answer->kind == PromptAnswer::Kind::Cancel)
    co_return std::unexpected(Error(AuthError{AuthError::Kind::Cancelled}));
  if (answer->kind != PromptAnswer::Kind::Answers || answer->answers.size() != 1)
    co_return std::unexpected(Error(AuthError{AuthError::Kind::InvalidReply}));
  co_return std::move(answer->answers.front());
}

// Null password or otp switches that source of answers off. A refusal by the server is a normal
// result with success false and the methods it still offers; errors are for exchanges that could
// not be completed.
asio::awaitable<Result<LoginOutcome>> keyboard_interactive_login(
    ConnectionTask& task, SshSession& session, PasswordState* password, OneTimeCodeState* otp,
    const std::optional<std::string>& jump_host, const std::shared_ptr<keychain::SecretSource>& secrets) {
  ssh_session s = session.raw();
  auto kbdint = [s] { return ssh_userauth_kbdint(s, nullptr, nullptr); };
  auto rc = co_await session.call(task, SSH_AUTH_AGAIN, kbdint);
  if (!rc) co_return std::unexpected(rc.error());
  if (*rc == SSH_AUTH_ERROR) co_return std::unexpected(Error(AuthError{AuthError::Kind::KeyboardStartFailed}));
  // Drops what an earlier attempt left, so a typed password found afterwards comes from this
  // login.
  if (password) wipe(password->typed);
  LoginFlags flags;

  for (;;) {
    if (*rc == SSH_AUTH_SUCCESS) co_return LoginOutcome{true};
    if (*rc != SSH_AUTH_INFO) {
      // The server's failure: keep what the next attempt needs to know.
      bool first_code_failure = false;
      // The post-increment makes this true for the first failed code only; later failures still
      // count.
      if (flags.code_sent && otp) first_code_failure = otp->failures++ == 0;
      if (flags.password_sent && password) {
        if (first_code_failure) {
          // The code may have been at fault, so the saved password goes back to pending and is
          // sent once more with a fresh code.
          password->pending = std::exchange(password->sent, std::nullopt);
        } else {
          password->rejected = true;
        }
      }
      co_return LoginOutcome{false, ssh_userauth_list(s, nullptr), *rc == SSH_AUTH_PARTIAL};
    }

    InfoRequest req = read_request(s);
    // One slot per prompt, where empty means unanswered. A request without prompts skips the
    // questions but still gets a response.
    std::vector<SecretString> answers(req.prompts.size());
    if (otp) {
      auto coded = co_await answer_codes(task, req, *otp, secrets, answers, flags);
      if (!coded) co_return std::unexpected(coded.error());
    }
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < answers.size(); ++i)
      if (answers[i].empty()) open.push_back(i);

    std::optional<MissingAnswer> wind_down;
    if (!open.empty()) {
      if (otp && otp->no_password) co_return std::unexpected(Error(PasswordWanted{}));
      bool password_question = false;
      bool answered = false;
      // Only the first lone hidden question counts as the password question. If a code filled slot
      // 1 of two, open is {0} and the password can still go there.
      if (password && !flags.password_offered && open.size() == 1 && !req.prompts[open[0]].echo) {
        flags.password_offered = true;
        password_question = true;
        // The exchange empties pending, so the saved password is used once; sent keeps it in case
        // the failure branch has to restore it.
        if (auto saved = std::exchange(password->pending, std::nullopt)) {
          flags.password_sent = true;
          answers[open[0]] = SecretString(saved->view());
          password->sent = std::move(saved);
          wipe(password->typed);
          answered = true;
        }
      }
      if (!answered) {
        const bool mark = password_question && password && password->rejected;
        AuthPrompt question{AuthPrompt::Kind::KeyboardInteractive, mark, {}, req.name, req.instructions, {}};
        for (auto i : open) question.prompts.push_back(req.prompts[i]);
        MissingAnswer missing = password_question ? MissingAnswer{0, mark} : MissingAnswer{2, false};
        ConnectionPrompt prompt = LoginPrompt{std::nullopt, std::move(question)};
        auto reply = co_await connection_prompt_step(task, std::move(prompt), jump_host, missing);
        if (!reply) {
          // A MissingAnswer error does not end the login here: the exchange is first wound down
          // with the server. Other errors return at once.
          if (!reply.error().get<MissingAnswer>()) co_return std::unexpected(reply.error());
          wind_down = *reply.error().get<MissingAnswer>();
        } else if (reply->kind != PromptAnswer::Kind::Answers) {
          co_return std::unexpected(Error(AuthError{AuthError::Kind::KeyboardCancelled}));
        } else {
          if (password_question && password) {
            wipe(password->typed);
            // Must copy before the loop below moves the replies out.
            if (!reply->answers.empty() && !mentions_otp_word(req.prompts[open[0]].text))
              password->typed = SecretString(reply->answers.front().view());
          }
          // Surplus replies are ignored, and a short reply leaves the remaining slots empty.
          for (std::size_t k = 0; k < open.size() && k < reply->answers.size(); ++k)
            answers[open[k]] = std::move(reply->answers[k]);
        }
      }
    }

    set_answers(s, answers);
    // Drops the local secrets before the wait for the server.
    answers.clear();
    rc = co_await session.call(task, SSH_AUTH_AGAIN, kbdint);
    if (!rc) co_return std::unexpected(rc.error());
    if (*rc == SSH_AUTH_ERROR) {
      if (wind_down) co_return std::unexpected(Error(*wind_down));
      co_return std::unexpected(Error(AuthError{AuthError::Kind::KeyboardFailed}));
    }
    if (wind_down) {
      // Nobody may be asked: give the server empty answers, at most three responses
      // in all, and report the question that could not be put.
      for (int sent = 1; sent < 3 && *rc == SSH_AUTH_INFO; ++sent) {
        // The response sent above was the first, so this loop adds at most two.
        std::vector<SecretString> empty(static_cast<std::size_t>(ssh_userauth_kbdint_getnprompts(s)));
        set_answers(s, empty);
        rc = co_await session.call(task, SSH_AUTH_AGAIN, kbdint);
        // A failed call only stops the winding down; the unasked question is still what gets
        // reported.
        if (!rc) break;
      }
      co_return std::unexpected(Error(*wind_down));
    }
  }
}

}  // namespace korvane::ssh
