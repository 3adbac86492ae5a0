/*
 * Runs one telnet session from settings to closed socket. TelnetRun gives the network worker a
 * coroutine that builds a Session; the session loads its secrets, connects along the route, then
 * loops, handling one ready source per turn. A second coroutine reads the socket and hands over
 * chunks through a single slot, with one waker for each direction. Handlers return no value to go
 * on and a RunResult to finish, so a result must be passed up at once wherever it appears. Typed
 * text passes through the codec before the socket, while protocol replies go out as they are.
 */
#include "telnet/transport.h"

#include <sys/socket.h>

#include <asio/redirect_error.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <deque>
#include <random>
#include <system_error>

#include "base/watch.h"
#include "net/prompt.h"
#include "net/route.h"
#include "net/saved_secret.h"
#include "net/timed_step.h"
#include "net_terminal/describe.h"
#include "net_terminal/network_worker.h"
#include "telnet/login.h"
#include "telnet/login_rules.h"
#include "telnet/protocol.h"
#include "terminal/translate.h"

namespace korvane::telnet {
namespace {

using namespace std::chrono_literals;
using terminal::tr;
using terminal::TransportError;
namespace command = terminal::command;
namespace event = terminal::event;
using Clock = std::chrono::steady_clock;
using RunResult = std::expected<void, TransportError>;

// How long the output must rest at a prompt before the automatic login answers. Each chunk that
// ends in a prompt starts the wait again, and one that ends otherwise cancels it: a prompt at 0
// ms, plain text at 40 ms and a prompt at 60 ms give an answer at 160 ms.
constexpr auto kPromptQuiet = 100ms;

// The test is needed because calling an empty std::function throws.
std::string describe_failure(const TelnetContext& context, const net::Error& error) {
  if (context.describe_failure) return context.describe_failure(error);
  return net_terminal::describe_connection_failure(error);
}

std::uint16_t clamp16(std::uint64_t v) {
  return terminal::clamp_dimension(v);
}

// The result of one read. End of file and errors travel in the same slot as data, so they are
// handled after the bytes that came before them.
struct Chunk {
  std::error_code error;
  std::string bytes;
};

class Session {
 public:
  Session(const TelnetSettings& settings, terminal::TerminalSize size, net_terminal::NetworkSession net)
      : settings_(settings),
        size_(size),
        executor_(net.executor),
        prompter_(std::move(net.handler)),
        commands_(std::move(net.commands)),
        events_(std::move(net.events)) {}

  // No value when the session ended in one of its ordinary ways, else why it could not start.
  asio::awaitable<std::optional<std::string>> run();

 private:
  asio::awaitable<void> read_loop();
  asio::awaitable<void> prepare(net::ConnectionTask& task);
  asio::awaitable<std::optional<RunResult>> session(net::ConnectionTask& task);
  // Each handler gives a value when the session is over.
  asio::awaitable<std::optional<RunResult>> on_chunk(Chunk chunk);
  asio::awaitable<std::optional<RunResult>> on_command(terminal::TransportCommand c);
  asio::awaitable<std::optional<RunResult>> on_prompt_deadline();
  asio::awaitable<std::optional<RunResult>> on_rules_deadline();
  asio::awaitable<std::optional<RunResult>> send_wire(std::string_view bytes);
  asio::awaitable<std::optional<RunResult>> send_text(std::string_view bytes, bool secret);
  asio::awaitable<bool> output(std::string bytes);
  void end_auto_login();
  void start_rules();
  bool password_at_end() const;

  // Refers to the settings held by TelnetRun, which must outlive the session.
  const TelnetSettings& settings_;
  terminal::TerminalSize size_;
  asio::any_io_executor executor_;
  std::shared_ptr<net::Prompter> prompter_;
  // Prompt answers never get here, and Close has raised the close flag on its way.
  base::Receiver<terminal::TransportCommand> commands_;
  terminal::EventSender events_;
  // Wakes the session loop, for a new chunk or, once attached to commands_, for a command. Its
  // counterpart read_waker_ tells the read loop that the slot is free.
  std::shared_ptr<base::Waker> main_waker_ = std::make_shared<base::Waker>(executor_);
  std::shared_ptr<base::Waker> read_waker_ = std::make_shared<base::Waker>(executor_);

  // Holds whatever the route needs to keep the stream going, so it must stay until the socket is
  // gone.
  std::shared_ptr<void> carrier_;
  std::optional<asio::posix::stream_descriptor> socket_;
  // The slot between the two coroutines: read_loop fills it only when empty, and the session loop
  // empties it.
  std::optional<Chunk> chunk_;

  TelnetProtocol protocol_;
  LineEditor editor_;
  PromptWatch screen_line_;  // for hiding what is typed at a password prompt
  std::vector<std::string> password_prompts_;
  // Present only while the automatic login is under way; prompt_deadline_ is set only in that
  // time.
  std::optional<AutoLogin> login_;
  std::optional<Clock::time_point> prompt_deadline_;
  std::optional<LoginRules> rules_;
  bool rules_started_ = false;
  std::minstd_rand random_{std::random_device{}()};
};

// Runs beside session() until the first error, which it delivers as its last chunk. While the slot
// is full it does not read, so the kernel's buffer fills and TCP holds the server back.
asio::awaitable<void> Session::read_loop() {
  std::string buffer(terminal::kReadChunk, '\0');
  for (;;) {
    std::error_code ec;
    std::size_t n =
        co_await socket_->async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
    chunk_ = Chunk{ec, buffer.substr(0, n)};
    main_waker_->wake();
    if (ec) co_return;
    // One chunk at a time: while the session is behind, the server waits.
    for (;;) {
      // Reset, then look, then wait: a wake that comes after the look still ends the wait.
      read_waker_->reset();
      if (!chunk_) break;
      co_await read_waker_->wait(std::nullopt);
    }
  }
}

// Loads all secrets before the connection is opened, so both login machines have them at hand when
// output arrives. A password that cannot be loaded does not stop the session; the login goes on
// without it.
asio::awaitable<void> Session::prepare(net::ConnectionTask& task) {
  auto secrets = settings_.context.secrets;
  if (const auto& login = settings_.auto_login) {
    std::optional<base::SecretString> password;
    if (login->password && secrets) password = co_await net::load_saved_secret(task, secrets, *login->password);
    login_.emplace(login->user, std::move(password), login->user_prompt, login->password_prompt);
  }
  // Filled even without an automatic login, since password_at_end needs the list to hide what the
  // user types.
  password_prompts_ = password_prompt_list(settings_.auto_login ? settings_.auto_login->password_prompt : "");
  if (settings_.login_rules.empty()) co_return;
  std::deque<PendingRule> pending;
  for (const auto& rule : settings_.login_rules) {
    // A hidden rule without a saved secret is queued all the same, with no text to send, and so
    // keeps its place in the order.
    PendingRule p{rule.expect, std::nullopt};
    if (!rule.hidden) {
      p.send = base::SecretString(rule.send);
    } else if (rule.secret && secrets) {
      p.send = co_await net::load_saved_secret(task, secrets, *rule.secret);
    }
    pending.push_back(std::move(p));
  }
  rules_.emplace(std::move(pending));
}

// Looks at the server's echo first: when the server echoes, it decides itself what is shown, and
// nothing has to be hidden here.
bool Session::password_at_end() const {
  return !protocol_.remote_on(wire::kEcho) && screen_line_.ends_with_any(password_prompts_);
}

// The rules get their starting time when the automatic login ends, or at connection when there is
// none, and not when they are loaded.
void Session::start_rules() {
  if (rules_started_ || !rules_) return;
  rules_started_ = true;
  rules_->start(Clock::now());
}

// Both ways out of the automatic login lead here: the user takes over, or the login finishes. The
// deadline goes with the login, so no answer is typed in later, and only then may the rules begin.
void Session::end_auto_login() {
  login_.reset();
  prompt_deadline_.reset();
  start_rules();
}

// Gives false when the event could not be delivered; the handlers take that as an ordinary end of
// the session.
asio::awaitable<bool> Session::output(std::string bytes) {
  terminal::TransportEvent e = event::Output{std::move(bytes)};
  co_return co_await events_.async_send(std::move(e));
}

// Sends bytes already in wire form. They are not copied, so the caller must keep them alive until
// the await returns.
asio::awaitable<std::optional<RunResult>> Session::send_wire(std::string_view bytes) {
  if (bytes.empty()) co_return std::nullopt;
  std::error_code ec;
  co_await asio::async_write(*socket_, asio::buffer(bytes.data(), bytes.size()),
                             asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return RunResult(std::unexpected(TransportError{tr("telnet.write_failed", {{"error", ec.message()}})}));
  co_return std::nullopt;
}

asio::awaitable<std::optional<RunResult>> Session::send_text(std::string_view bytes, bool secret) {
  std::string wire_bytes = encode_outgoing(protocol_, bytes);
  auto r = co_await send_wire(wire_bytes);
  // Wiped only after the write has finished, since the write reads from this buffer, and also when
  // it failed. The caller's own text is left for the caller to wipe.
  if (secret) base::secure_zero(wire_bytes.data(), wire_bytes.size());
  co_return r;
}

// The order matters: replies go out first, then a line left in the editor, and only then is the
// text shown. End of file is an ordinary end, reported as an exit with status 0; other errors end
// the session with a message.
asio::awaitable<std::optional<RunResult>> Session::on_chunk(Chunk chunk) {
  if (chunk.error == asio::error::eof) {
    terminal::TransportEvent exited = event::Exited{0, std::nullopt};
    co_await events_.async_send(std::move(exited));
    co_return RunResult{};
  }
  if (chunk.error)
    co_return RunResult(std::unexpected(TransportError{tr("telnet.lost", {{"error", chunk.error.message()}})}));
  Decoded d = decode_incoming(protocol_, chunk.bytes);
  if (auto end = co_await send_wire(d.replies)) co_return end;
  // This chunk may have just turned the server's echo on. Typing bypasses the editor from then on,
  // so a half-typed line must be handed over now or it would be stranded there. On later chunks
  // the line is empty and nothing is sent. It is treated as secret because it may be part of a
  // password.
  if (protocol_.remote_on(wire::kEcho)) {
    std::string line = editor_.take_line();
    auto end = co_await send_text(line, true);
    base::secure_zero(line.data(), line.size());
    if (end) co_return end;
  }
  // A chunk of pure negotiation stops here and leaves a running prompt deadline as it is.
  if (d.data.empty()) co_return std::nullopt;
  screen_line_.feed(d.data);
  if (login_) {
    login_->feed(d.data);
    if (login_->prompt_at_end() != PromptKind::None) {
      prompt_deadline_ = Clock::now() + kPromptQuiet;
    } else {
      prompt_deadline_.reset();
    }
  }
  if (rules_) rules_->feed(d.data, Clock::now());
  // The text is moved away here, so everything that watches it has to be fed before.
  if (!co_await output(std::move(d.data))) co_return RunResult{};
  co_return std::nullopt;
}

asio::awaitable<std::optional<RunResult>> Session::on_command(terminal::TransportCommand c) {
  if (auto* in = std::get_if<command::Input>(&c)) {
    // Typing takes over from the automatic login. Input that starts with ESC does not, because
    // terminals also answer queries from the server with escape sequences, which nobody typed.
    if (login_ && !in->bytes.empty() && in->bytes.front() != '\x1b') {
      login_->user_typed(in->bytes);
      end_auto_login();
    }
    if (protocol_.remote_on(wire::kEcho)) co_return co_await send_text(in->bytes, false);
    // No echo from the server: edit here, and show nothing of a password.
    const bool hidden = password_at_end();
    Edited e = editor_.edit(in->bytes, hidden);
    auto end = co_await send_text(e.send, hidden);
    // Both copies are wiped before the result is looked at, so a failed write leaves neither
    // behind.
    base::secure_zero(e.send.data(), e.send.size());
    base::secure_zero(in->bytes.data(), in->bytes.size());
    if (end) co_return end;
    if (!e.echo.empty() && !co_await output(std::move(e.echo))) co_return RunResult{};
    co_return std::nullopt;
  }
  // Raw input skips the line editor and does not end an automatic login.
  if (auto* raw = std::get_if<command::RawInput>(&c)) co_return co_await send_text(raw->bytes, false);
  if (auto* resize = std::get_if<command::Resize>(&c)) {
    // The size is stored even while the option is off, so that a later agreement reports the
    // current one.
    protocol_.window_width = clamp16(resize->size.columns);
    protocol_.window_height = clamp16(resize->size.rows);
    if (!protocol_.local_on(wire::kNaws)) co_return std::nullopt;
    std::string report = naws_report(protocol_.window_width, protocol_.window_height);
    co_return co_await send_wire(report);
  }
  if (std::holds_alternative<command::Break>(c)) {
    // Has to go through send_wire: encode_outgoing would double the IAC and turn the command into
    // data.
    std::string brk(1, char(wire::kIac));
    brk.push_back(char(wire::kBrk));
    co_return co_await send_wire(brk);
  }
  if (std::holds_alternative<command::Close>(c)) {
    // Our half closes; the server sees the end of what we send. Nothing waits on it.
    ::shutdown(socket_->native_handle(), SHUT_WR);
    co_return RunResult{};
  }
  // The rest means nothing to telnet; a reply end goes with the command.
  co_return std::nullopt;
}

asio::awaitable<std::optional<RunResult>> Session::on_prompt_deadline() {
  // Cleared first, or the loop would find the same deadline due again on its next turn.
  prompt_deadline_.reset();
  if (!login_) co_return std::nullopt;
  std::optional<base::SecretString> answer = login_->answer();
  std::optional<RunResult> end;
  if (answer) end = co_await send_text(answer->view(), true);
  // Checked after the answer is sent, so the rules start behind it. A write error is kept in end
  // and still returned.
  if (login_->finished()) end_auto_login();
  co_return end;
}

// Relies on rules_ being set: the loop picks this source only when rules_ gave it a deadline in
// the same turn. A rule that fails does not end the session; its message is printed in the
// terminal and the user carries on by hand.
asio::awaitable<std::optional<RunResult>> Session::on_rules_deadline() {
  RuleStep step = rules_->step(Clock::now());
  std::optional<RunResult> end;
  std::optional<std::string> failure;
  if (auto* send = std::get_if<rule_step::Send>(&step)) {
    end = co_await send_text(send->bytes.view(), true);
  } else if (auto* shown = std::get_if<rule_step::NotShown>(&step)) {
    failure = tr("telnet.login_rules.not_shown", {{"expect", shown->expect}, {"seconds", "30"}});
  } else if (auto* none = std::get_if<rule_step::NoPassword>(&step)) {
    failure = tr("telnet.login_rules.no_password", {{"number", std::to_string(none->number)}});
  }
  if (rules_->empty()) rules_.reset();
  if (!end && failure) {
    std::string shown = "\r\n" + *failure + "\r\n";
    if (!co_await output(std::move(shown))) end = RunResult{};
  }
  co_return end;
}

// Prepares, connects, then serves its sources until a handler returns a result. Cancelling during
// either of the first two steps is an ordinary end, not a failure.
asio::awaitable<std::optional<RunResult>> Session::session(net::ConnectionTask& task) {
  co_await prepare(task);
  if (task.cancelled()) co_return RunResult{};
  const TelnetContext& context = settings_.context;
  auto route =
      net::follow_stream_route(task, settings_.plan, context.secrets, context.connect_flag, context.jumps.get());
  auto stream = co_await std::move(route);
  if (!stream) {
    if (task.cancelled()) co_return RunResult{};  // closed while connecting
    co_return RunResult(std::unexpected(TransportError{describe_failure(context, stream.error())}));
  }
  carrier_ = std::move(stream->carrier);
  socket_.emplace(executor_, stream->fd);
  // Must be set before reading begins, as the server may agree to window size in its first chunk
  // and the codec then reports these values.
  protocol_.window_width = clamp16(size_.columns);
  protocol_.window_height = clamp16(size_.rows);
  terminal::TransportEvent connected = event::Connected{};
  if (!co_await events_.async_send(std::move(connected)))
    co_return RunResult(std::unexpected(TransportError{tr("ssh.terminal.tab_closed")}));
  if (!login_) start_rules();
  // Started only after Connected has been delivered, so output cannot come before it.
  asio::co_spawn(executor_, read_loop(), asio::detached);
  // Commands queued while connecting are not missed: the first turn below asks ready() before it
  // waits.
  commands_.attach(main_waker_);

  for (;;) {
    main_waker_->reset();
    const auto now = Clock::now();
    const auto rules_due = rules_ ? rules_->next_deadline() : std::nullopt;
    enum Source { Read, Prompt, Rules, Command };
    std::vector<Source> ready;
    if (chunk_) ready.push_back(Read);
    if (prompt_deadline_ && *prompt_deadline_ <= now) ready.push_back(Prompt);
    if (rules_due && *rules_due <= now) ready.push_back(Rules);
    if (commands_.ready()) ready.push_back(Command);
    if (ready.empty()) {
      // Sleeps until the earlier of the two deadlines; with neither set, only a wake ends the
      // wait.
      std::optional<Clock::time_point> wake_at = prompt_deadline_;
      if (rules_due && (!wake_at || *rules_due < *wake_at)) wake_at = rules_due;
      co_await main_waker_->wait(wake_at);
      continue;
    }
    // No source starves another when several are ready at once.
    const Source pick = ready[std::uniform_int_distribution<std::size_t>(0, ready.size() - 1)(random_)];
    std::optional<RunResult> end;
    switch (pick) {
      case Read: {
        // The slot is freed before the chunk is handled, so the next read can go on meanwhile. At
        // most one further chunk is then waiting.
        Chunk c = std::move(*chunk_);
        chunk_.reset();
        read_waker_->wake();
        end = co_await on_chunk(std::move(c));
        break;
      }
      case Prompt: end = co_await on_prompt_deadline(); break;
      case Rules: end = co_await on_rules_deadline(); break;
      case Command: {
        auto c = commands_.try_recv();
        if (c) {
          end = co_await on_command(std::move(*c));
        } else if (c.error() == base::RecvError::Closed) {
          end = co_await on_command(command::Close{});
        }
        break;
      }
    }
    if (end) co_return end;
  }
}

asio::awaitable<std::optional<std::string>> Session::run() {
  net::ConnectionTask task(executor_, prompter_);
  std::optional<RunResult> result = co_await session(task);
  // Takes the session apart in order: no more wakes from commands, then the socket, and last the
  // carrier beneath it.
  commands_.detach(main_waker_);
  socket_.reset();
  carrier_.reset();
  // A lost connection or a failed write comes back as text here, just like a route that could not
  // be opened.
  if (result && !*result) co_return result->error().text;
  co_return std::nullopt;
}

// Keeps its own settings, which the Session inside the coroutine refers to, so this object must
// live until run() returns.
class TelnetRun : public terminal::TransportRun {
 public:
  explicit TelnetRun(TelnetSettings settings) : settings_(std::move(settings)) {}
  // The SSH transport's network worker, with the telnet session in place of SSH's.
  RunResult run(terminal::TerminalSize size, terminal::CommandReceiver commands,
                terminal::EventSender events) override {
    return net_terminal::run_network_worker(
        std::move(commands), std::move(events),
        [this, size](net_terminal::NetworkSession net) -> asio::awaitable<std::optional<std::string>> {
          Session session(settings_, size, std::move(net));
          co_return co_await session.run();
        });
  }

 private:
  TelnetSettings settings_;
};

}  // namespace

// The plan needs its own duplicating call, while copying the context only shares its secret source
// and jump step between the copies.
TelnetSettings copy_settings(const TelnetSettings& s) {
  return TelnetSettings{net::duplicate_connect_plan(s.plan), s.auto_login, s.login_rules, s.context};
}

TelnetSettings telnet_settings_of(const hosts::TelnetTarget& target,
                                  const std::vector<keychain::SecretId>& rule_secrets, TelnetContext context) {
  TelnetSettings s;
  s.plan.address = target.address;
  s.plan.port = target.port;
  s.plan.route = net::duplicate_route(target.route);
  std::optional<keychain::SecretId> password = target.password;
  // A linked credential of the password kind replaces the target's own password; other kinds leave
  // it in place.
  if (target.credential && target.credential->kind == hosts::CredentialKind::Password)
    password = keychain::SecretId::credential(target.credential->keychain_id);
  if (!target.user.empty() || password)
    s.auto_login = AutoLoginSettings{target.user, password, target.user_prompt, target.pass_prompt};
  // Counts hidden rules only, as rule_secrets has no entries for the others. For plain, hidden,
  // hidden with keys A and B, the count is 0, 0, 1, so the second rule gets A and the third B. A
  // hidden rule beyond the end of the list keeps no key.
  std::size_t hidden = 0;
  for (const auto& rule : target.login_rules) {
    // The text of a hidden rule is left out, so it does not travel in the settings in plain form.
    LoginRuleSettings r{rule.expect, rule.hidden ? std::string() : rule.send, rule.hidden, std::nullopt};
    if (rule.hidden && hidden < rule_secrets.size()) r.secret = rule_secrets[hidden];
    hidden += rule.hidden;
    s.login_rules.push_back(std::move(r));
  }
  s.context = std::move(context);
  return s;
}

// Gives each run a full copy, so the factory keeps its settings and can make further runs.
std::unique_ptr<terminal::TransportRun> TelnetTransport::make_transport() {
  return std::make_unique<TelnetRun>(copy_settings(settings_));
}

}  // namespace korvane::telnet
