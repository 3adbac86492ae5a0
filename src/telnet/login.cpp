/*
 * Finds a user-name or password prompt at the end of the output and gives the text to type for it.
 * Output passes through the escape stripper into the current line, which is compared with the
 * prompts only when the caller asks. Stripper state and line last between calls, so a prompt or an
 * escape sequence may arrive in pieces. The login only moves forward: a password prompt, the
 * user's own typing or a user-name prompt it has no answer for ends it, and the password is
 * dropped then.
 */
#include "telnet/login.h"

#include "base/unicode.h"

namespace korvane::telnet {
namespace {

std::vector<std::string> prompt_list(std::string_view setting, std::vector<std::string> defaults) {
  // A setting replaces the usual prompts rather than adding to them. It is trimmed because the
  // line loses its trailing white space before the comparison: "login: " with its space would
  // never match.
  std::string own = base::unicode_lower(base::trim_unicode_white(setting));
  if (own.empty()) return defaults;
  return {own};
}

}  // namespace

bool EscapeStripper::step(unsigned char b) {
  switch (state_) {
    case State::Text:
      if (b == 0x1b) {
        state_ = State::Escape;
        return false;
      }
      return true;
    // Bytes 32 to 47 keep this state, so all three bytes of ESC ( B are dropped.
    case State::Escape:
      if (b == '[') {
        state_ = State::Csi;
      } else if (b == 'P' || b == 'X' || b == ']' || b == '^' || b == '_') {
        state_ = State::String;
      } else if (b < 32 || b > 47) {
        state_ = State::Text;
      }
      return false;
    case State::Csi:
      if (b >= 64 && b <= 126) state_ = State::Text;
      return false;
    case State::String:
      if (b == 7) state_ = State::Text;
      if (b == 0x1b) state_ = State::StringEscape;
      return false;
    case State::StringEscape: state_ = b == '\\' ? State::Text : State::String; return false;
  }
  return false;
}

std::vector<std::string> user_prompt_list(std::string_view setting) {
  return prompt_list(setting, {"login:", "username:", "user name:"});
}
std::vector<std::string> password_prompt_list(std::string_view setting) {
  return prompt_list(setting, {"password:"});
}

void PromptWatch::feed(std::string_view bytes) {
  stripper_.feed(bytes, [&](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 8) {
      if (!tail_.empty()) tail_.pop_back();
    } else if (b == '\n' || b == '\r') {
      tail_.clear();
    } else if (b >= 32 && b != 127) {
      tail_.push_back(ch);
    }
  });
  if (tail_.size() > kMaxTail) tail_.erase(0, tail_.size() - kMaxTail);
}

bool PromptWatch::ends_with_any(const std::vector<std::string>& prompts) const {
  const std::string text = base::unicode_lower(base::trim_unicode_white(base::utf8_lossy(tail_), false, true));
  for (const auto& p : prompts)
    if (text.ends_with(p)) return true;
  return false;
}

AutoLogin::AutoLogin(std::string user, std::optional<base::SecretString> password, std::string_view user_prompt,
                     std::string_view password_prompt)
    : user_(std::move(user)),
      password_(std::move(password)),
      user_prompts_(user_prompt_list(user_prompt)),
      password_prompts_(password_prompt_list(password_prompt)) {}

void AutoLogin::feed(std::string_view bytes) {
  if (phase_ != Phase::Done) watch_.feed(bytes);
}

PromptKind AutoLogin::prompt_at_end() const {
  if (phase_ == Phase::Done) return PromptKind::None;
  // The password is tried first: with a user prompt set to ":", the line "password:" ends with
  // both.
  if (watch_.ends_with_any(password_prompts_)) return PromptKind::Password;
  if (watch_.ends_with_any(user_prompts_)) return PromptKind::User;
  return PromptKind::None;
}

void AutoLogin::finish() {
  phase_ = Phase::Done;
  password_.reset();  // SecretString wipes itself
}

std::optional<base::SecretString> AutoLogin::answer() {
  const PromptKind kind = prompt_at_end();
  if (kind == PromptKind::None) return std::nullopt;
  // Without this the next call would answer the same prompt again.
  watch_.clear();
  if (kind == PromptKind::Password) {
    // Taken out before finish(), which resets the member.
    std::optional<base::SecretString> out = std::move(password_);
    finish();
    if (!out || out->empty()) return std::nullopt;
    out->push_back('\r');
    return out;
  }
  if (phase_ == Phase::WaitingForUser && !user_.empty()) {
    phase_ = Phase::UserSent;
    base::SecretString out(user_);
    out.push_back('\r');
    return out;
  }
  // A second user-name prompt means the login was refused; no user name to give.
  finish();
  return std::nullopt;
}

void AutoLogin::user_typed(std::string_view input) {
  if (!input.empty() && input.front() != '\x1b') finish();
}

}  // namespace korvane::telnet
