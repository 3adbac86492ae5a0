// libFuzzer target for a telnet session's input side: any bytes as what the server sends,
// through the codec (whole and again in small pieces, which must give the same text), and
// the text on through automatic login and the commands after login, with time passing
// between pieces. The first byte picks the pieces' sizes and the quiet spells.
#include <chrono>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <variant>

#include "telnet/login.h"
#include "telnet/login_rules.h"
#include "telnet/protocol.h"
#include "telnet/testing/prompt_tail.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane;
using namespace korvane::telnet;

// Every IAC in what the client sends starts a whole command it may send.
void check_replies(std::string_view replies) {
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (static_cast<unsigned char>(replies[i]) != wire::kIac) continue;
    FUZZ_CHECK(i + 1 < replies.size());
    const auto verb = static_cast<unsigned char>(replies[++i]);
    if (verb == wire::kWill || verb == wire::kWont || verb == wire::kDo || verb == wire::kDont) {
      FUZZ_CHECK(i + 1 < replies.size());
      ++i;
    } else if (verb == wire::kSb) {
      const auto se = replies.find("\xff\xf0", i);
      FUZZ_CHECK(se != std::string_view::npos);
      i = se + 1;
    } else {
      FUZZ_CHECK(verb == wire::kIac);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view received(reinterpret_cast<const char*>(data + 1), size - 1);

  TelnetProtocol whole_state;
  const Decoded whole = decode_incoming(whole_state, received);
  check_replies(whole.replies);
  FUZZ_CHECK(whole.replies.size() <= 4 * received.size() + 64);

  TelnetProtocol state;
  AutoLogin login("root", base::SecretString("pw"), (pick & 1) ? "login as" : "", "");
  std::deque<PendingRule> rules;
  rules.push_back({"$", base::SecretString("ls")});
  rules.push_back({"", base::SecretString("pwd")});
  rules.push_back({"word", std::nullopt});
  LoginRules after(std::move(rules));
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  after.start(now);
  std::string text;
  int user_answers = 0, password_answers = 0, sends = 0;
  for (std::size_t at = 0, k = 0; at < received.size(); ++k) {
    const std::size_t n = std::min<std::size_t>(received.size() - at, 1 + data[k % size] % (1 + (pick >> 4)));
    const Decoded piece = decode_incoming(state, received.substr(at, n));
    at += n;
    text += piece.data;
    check_replies(piece.replies);
    login.feed(piece.data);
    after.feed(piece.data, now);
    if (auto answer = login.answer()) {
      (answer->view() == "pw\r" ? password_answers : user_answers) += 1;
      FUZZ_CHECK(answer->view() == "pw\r" || answer->view() == "root\r");
    }
    now += std::chrono::milliseconds(50 * ((pick >> 1) & 7));
    for (RuleStep step = after.step(now); !std::holds_alternative<rule_step::Nothing>(step); step = after.step(now)) {
      if (auto* send = std::get_if<rule_step::Send>(&step)) {
        FUZZ_CHECK(send->bytes.view() == "ls\r" || send->bytes.view() == "pwd\r");
        ++sends;
      }
    }
    // Typed text goes out with every IAC doubled (a CR's LF or NUL may ride in the next piece).
    const std::string sent = encode_outgoing(state, piece.data);
    FUZZ_CHECK(std::count(sent.begin(), sent.end(), '\xff') ==
               2 * std::count(piece.data.begin(), piece.data.end(), '\xff'));
  }
  FUZZ_CHECK(text == whole.data);
  FUZZ_CHECK(user_answers <= 1 && password_answers <= 1 && sends <= 2);
  FUZZ_CHECK(korvane::telnet::testing::tail(login).size() <= PromptWatch::kMaxTail);
  // Whatever is left runs out: every rule ends once its time is up.
  for (int i = 0; i < 8 && after.next_deadline(); ++i) {
    now += std::chrono::seconds(31);
    (void)after.step(now);
  }
  FUZZ_CHECK(!after.next_deadline());

  LineEditor editor;
  (void)editor.edit(text, pick & 0x80);
  (void)editor.take_line();
  return 0;
}
