/*
 * Sends HTTP requests through one curl multi handle that runs on an asio executor, and hands the
 * answers to coroutines. CurlHttp::send builds an HttpExchange and attaches it to the shared
 * CurlCore; curl then names the sockets and timeout it wants, and CurlCore answers their events
 * with act, which runs curl. Curl's callbacks fill the exchange with head fields, body pieces or
 * an outcome and cancel its wake timer, so that the waiting coroutine looks again. No lock guards
 * this state, so it must stay on one thread. Each exchange holds the core, so the multi handle
 * outlives every attached easy handle.
 */
#include "assistant/http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "build_info/build_info.h"
#include "web/transfer_checks.h"

namespace korvane::assistant {
namespace detail {

// Curl copies each header line; the copies that held a key are wiped before they go.
void wipe_and_free(curl_slist* list) {
  for (curl_slist* node = list; node; node = node->next)
    if (node->data) base::secure_zero(node->data, std::strlen(node->data));
  curl_slist_free_all(list);
}

class CurlCore;

// One request: its easy handle, what curl was given, and what arrived of the answer.
class HttpExchange {
 public:
  HttpExchange(std::shared_ptr<CurlCore> core, CURL* easy);
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;
  ~HttpExchange();

  bool attach(curl_slist* headers);
  void detach();
  void complete(CURLcode code);
  void fail(HttpFailure failure);
  // Cancelling only queues the waiter's handler; the coroutine does not resume inside the curl
  // callback that called this. That matters because the coroutine may detach, and curl refuses to
  // remove a handle from within its own callbacks.
  void wake_waiter() { wake_.cancel(); }
  void heard();
  void watch_silence();
  size_t take_header(std::string_view line);
  size_t take_body(std::string_view bytes);

  // A failure or an end counts as ready too, in both tests, so that a waiter is not left asleep
  // when nothing more will arrive.
  bool head_ready() const { return head_done_ || failure_ || finished_; }
  bool body_ready() const { return !pieces_.empty() || failure_ || finished_; }
  // Waits until `ready` holds; false when the wait was cancelled.
  asio::awaitable<bool> wait(bool (HttpExchange::*ready)() const);

  CURL* easy_ = nullptr;
  // Declared ahead of the two timers because the constructor takes their executor from this
  // member, after the argument has been moved from.
  std::shared_ptr<CurlCore> core_;
  curl_slist* headers_ = nullptr;
  // Curl reads the request body from here without copying it, so it must not change or move while
  // the request runs.
  std::string body_;
  char error_[CURL_ERROR_SIZE] = {};
  // True only while the easy handle is on the multi handle; detach relies on it to be harmless
  // when called twice.
  bool attached_ = false;

  std::uint16_t status_ = 0;
  bool head_done_ = false;
  std::optional<std::string> content_type_;
  std::optional<std::string> retry_after_ms_;
  std::optional<std::string> retry_after_;

  std::deque<std::string> pieces_;
  std::string spare_;  // the room of a piece that was read, for the next one
  bool finished_ = false;
  std::optional<HttpFailure> failure_;

  // Used as a signal, not a clock: it is set to a time that never comes, and cancelling it wakes
  // the coroutine in wait.
  asio::steady_timer wake_;
  asio::steady_timer silence_;
  std::chrono::steady_clock::time_point last_heard_;
};

// The asio side of one socket that curl owns. The flags record which one-shot waits are pending,
// so that arm does not start a second wait for the same direction.
struct SocketWatch {
  explicit SocketWatch(const asio::any_io_executor& executor) : descriptor(executor) {}
  asio::posix::stream_descriptor descriptor;
  // Curl's latest wish as bits: CURL_POLL_IN is 1, CURL_POLL_OUT is 2 and CURL_POLL_INOUT is 3, so
  // testing a single bit also covers the combined value.
  int what = 0;
  bool reading = false;
  bool writing = false;
};

// The multi handle, the sockets curl asked to have watched, and curl's timer.
class CurlCore : public std::enable_shared_from_this<CurlCore> {
 public:
  CurlCore(asio::any_io_executor executor, HttpClientOptions options)
      : executor_(std::move(executor)), options_(std::move(options)), timer_(executor_) {}
  CurlCore(const CurlCore&) = delete;
  CurlCore& operator=(const CurlCore&) = delete;
  ~CurlCore() {
    for (auto& [fd, watch] : sockets_) {
      std::error_code ignored;
      watch->descriptor.cancel(ignored);
      // Released, not closed: the descriptor's destructor would otherwise close a socket that
      // still belongs to curl.
      watch->descriptor.release();
    }
    // Cleanup closes the connections curl kept for reuse, and close_socket_callback then looks in
    // sockets_. It therefore has to run here, while the members still exist.
    if (multi_) curl_multi_cleanup(multi_);
  }

  // The library is set up with the first request, on the runtime's thread, so that the
  // window's start does not wait for it. Returns the failure's text when it cannot be.
  std::optional<std::string> ensure_open() {
    if (multi_) return std::nullopt;
    // Runs once per process and keeps its result, so a failed global setup fails every later
    // request too. A failed open leaves multi_ null instead, and the next request tries it again.
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return std::string(curl_easy_strerror(global));
    if (!open()) return std::string("curl could not make its multi handle");
    return std::nullopt;
  }

  bool open() {
    multi_ = curl_multi_init();
    if (!multi_) return false;
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlCore::on_socket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlCore::on_timer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    return true;
  }

  CURLM* multi() const { return multi_; }
  const asio::any_io_executor& executor() const { return executor_; }
  const HttpClientOptions& options() const { return options_; }

  // A socket curl is about to close: asio lets go of it first.
  void forget_socket(curl_socket_t fd) {
    const auto it = sockets_.find(fd);
    if (it == sockets_.end()) return;
    std::error_code ignored;
    it->second->descriptor.cancel(ignored);
    it->second->descriptor.release();
    sockets_.erase(it);
  }

 private:
  // Curl calls this when its interest in a socket changes. The first call for a socket creates its
  // watch; later ones only update the wanted directions and arm what is not yet pending.
  static int on_socket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    auto* core = static_cast<CurlCore*>(self);
    if (what == CURL_POLL_REMOVE) {
      core->forget_socket(fd);
      return 0;
    }
    auto& watch = core->sockets_[fd];
    if (!watch) {
      watch = std::make_shared<SocketWatch>(core->executor_);
      std::error_code ec;
      watch->descriptor.assign(fd, ec);
      if (ec) {
        // Drops the entry made by the lookup above, so that no watch without a socket stays in the
        // map.
        core->sockets_.erase(fd);
        return -1;
      }
    }
    watch->what = what;
    core->arm(fd, watch);
    return 0;
  }

  // Curl keeps a single timeout: a new value replaces the old one, and a negative value removes
  // it. Even 0 ms goes through the timer, because curl must not be re-entered with
  // curl_multi_socket_action from inside its own callback.
  static int on_timer(CURLM*, long ms, void* self) {
    auto* core = static_cast<CurlCore*>(self);
    if (ms < 0) {
      core->timer_.cancel();
      return 0;
    }
    core->timer_.expires_after(std::chrono::milliseconds(ms));
    // The weak pointer keeps a pending timer from holding the core alive. Replacing or cancelling
    // the timeout ends the old wait with an error, which is ignored.
    core->timer_.async_wait([weak = core->weak_from_this()](std::error_code ec) {
      if (ec) return;
      if (auto c = weak.lock()) c->act(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
  }

  // Builds the handler for one readiness event. The pending flag is cleared before any early
  // return, cancellation included, so that a later arm can start a new wait.
  auto ready_handler(curl_socket_t fd, const std::shared_ptr<SocketWatch>& watch, int poll, int select) {
    return [weak = weak_from_this(), w = std::weak_ptr<SocketWatch>(watch), fd, poll, select](std::error_code ec) {
      auto held = w.lock();
      if (!held) return;
      (poll == CURL_POLL_IN ? held->reading : held->writing) = false;
      auto core = weak.lock();
      if (ec || !core) return;
      // Comparing the number alone is not enough, since the system reuses them: curl may close
      // socket 7 and open another 7 while this handler is queued. The map then holds a different
      // watch and the event is dropped.
      const auto current = [&] {
        const auto it = core->sockets_.find(fd);
        return it != core->sockets_.end() && it->second == held;
      };
      if (!current() || !(held->what & poll)) return;
      core->act(fd, select);
      // Each asio wait fires once, so it is renewed here. The check is repeated because act may
      // have made curl close or drop this very socket.
      if (current()) core->arm(fd, held);
    };
  }

  void arm(curl_socket_t fd, const std::shared_ptr<SocketWatch>& watch) {
    if ((watch->what & CURL_POLL_IN) && !watch->reading) {
      watch->reading = true;
      watch->descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                                   ready_handler(fd, watch, CURL_POLL_IN, CURL_CSELECT_IN));
    }
    if ((watch->what & CURL_POLL_OUT) && !watch->writing) {
      watch->writing = true;
      watch->descriptor.async_wait(asio::posix::descriptor_base::wait_write,
                                   ready_handler(fd, watch, CURL_POLL_OUT, CURL_CSELECT_OUT));
    }
  }

  // Lets curl work on one socket or on its timeout, then collects the finished requests. Header,
  // body and socket callbacks run inside the first curl call.
  void act(curl_socket_t fd, int select) {
    const auto keep = shared_from_this();
    int running = 0;
    curl_multi_socket_action(multi_, fd, select, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      HttpExchange* exchange = nullptr;
      // Finds the exchange through the pointer that attach stored in the easy handle. The result
      // goes to complete by value, which is needed because detaching there invalidates msg.
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &exchange);
      if (exchange) exchange->complete(msg->data.result);
    }
  }

  asio::any_io_executor executor_;
  HttpClientOptions options_;
  CURLM* multi_ = nullptr;
  asio::steady_timer timer_;
  std::unordered_map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets_;
};

namespace {

size_t header_callback(char* data, size_t size, size_t count, void* self) {
  return static_cast<HttpExchange*>(self)->take_header({data, size * count});
}

size_t write_callback(char* data, size_t size, size_t count, void* self) {
  return static_cast<HttpExchange*>(self)->take_body({data, size * count});
}

// Curl hands over the closing of its sockets here. Asio has to drop the descriptor before the
// close, or its reactor would still be tied to a number the system can give out again.
int close_socket_callback(void* core, curl_socket_t fd) {
  static_cast<CurlCore*>(core)->forget_socket(fd);
  return ::close(fd);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool is_visible_ascii(std::string_view text) {
  for (const char c : text)
    if (c != '\t' && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)) return false;
  return true;
}

}  // namespace

HttpExchange::HttpExchange(std::shared_ptr<CurlCore> core, CURL* easy)
    : easy_(easy),
      core_(std::move(core)),
      wake_(core_->executor(), std::chrono::steady_clock::time_point::max()),
      silence_(core_->executor()) {}

// The order matters: the easy handle leaves the multi handle before its cleanup, and the header
// list goes last because curl refers to it without a copy.
HttpExchange::~HttpExchange() {
  detach();
  if (easy_) curl_easy_cleanup(easy_);
  wipe_and_free(headers_);
}

bool HttpExchange::attach(curl_slist* headers) {
  // Ownership passes before anything can fail, so the list is wiped by the destructor even when
  // this returns false.
  headers_ = headers;
  const auto& options = core_->options();
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  // http too: the model may run on this machine. An answer streams, so only the connection is timed.
  web::apply_transfer_checks(easy_, {.schemes = "http,https",
                                     .ca_file = options.ca_file,
                                     .user_agent = options.user_agent,
                                     .connect_limit = options.limits.connect,
                                     .this_machine_direct = true});
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &header_callback);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  // Long answers arrive in fewer, larger pieces; each piece still goes on as soon as it is read.
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 64L * 1024);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &write_callback);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETFUNCTION, &close_socket_callback);
  // The core and not the exchange, since a connection kept for reuse can be closed long after the
  // request that opened it is gone.
  curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETDATA, core_.get());
  if (curl_multi_add_handle(core_->multi(), easy_) != CURLM_OK) return false;
  attached_ = true;
  heard();
  watch_silence();
  return true;
}

void HttpExchange::detach() {
  // Several paths lead here: completion, failure, cancellation and destruction. Only the first
  // after a successful attach does anything.
  if (!attached_) return;
  attached_ = false;
  silence_.cancel();
  curl_multi_remove_handle(core_->multi(), easy_);
}

void HttpExchange::heard() {
  last_heard_ = std::chrono::steady_clock::now();
}

// The silence limit: one timer that, when it fires early, waits again for the rest.
void HttpExchange::watch_silence() {
  // With a limit of 120 s and the last byte at 100 s, the timer set at 0 s fires at 120 s, finds
  // 20 s of silence and is set again for 220 s. Arriving data thus only stores a time and never
  // touches the timer.
  silence_.expires_at(last_heard_ + core_->options().limits.silence);
  silence_.async_wait([this](std::error_code ec) {
    if (ec || !attached_) return;
    if (std::chrono::steady_clock::now() - last_heard_ < core_->options().limits.silence) return watch_silence();
    fail({HttpFailure::Kind::TimedOut, {}});
  });
}

void HttpExchange::fail(HttpFailure failure) {
  detach();
  // The first outcome stands: a failure or an end already recorded is not replaced.
  if (!failure_ && !finished_) failure_ = std::move(failure);
  wake_waiter();
}

void HttpExchange::complete(CURLcode code) {
  detach();
  if (code == CURLE_OK) {
    // An answer can end without the blank line that take_header waits for; the status is then read
    // here. The easy handle still answers this after leaving the multi handle.
    if (!head_done_) {
      long status = 0;
      curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
      status_ = static_cast<std::uint16_t>(status);
      head_done_ = true;
    }
    finished_ = true;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    failure_ = HttpFailure{HttpFailure::Kind::TimedOut, {}};
  } else {
    // Curl's buffer has the more detailed text but can be empty, in which case the general text
    // for the code is used.
    failure_ = HttpFailure{HttpFailure::Kind::Failed, error_[0] ? std::string(error_) : curl_easy_strerror(code)};
  }
  wake_waiter();
}

// Gets one header line per call, line ending included. It returns the full size even for lines it
// skips, as curl aborts the transfer on any other count.
size_t HttpExchange::take_header(std::string_view line) {
  heard();
  const std::string_view text = trim_blanks(line);
  // A status line starts a new head, so values from an interim answer before it are dropped and
  // cannot pass for those of the final one.
  if (text.starts_with("HTTP/")) {
    content_type_.reset();
    retry_after_ms_.reset();
    retry_after_.reset();
    return line.size();
  }
  if (text.empty()) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer (100 Continue) is followed by the real head.
    if (status >= 200 || status == 0) {
      status_ = static_cast<std::uint16_t>(status);
      head_done_ = true;
      wake_waiter();
    }
    return line.size();
  }
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return line.size();
  const std::string name = lower_ascii(trim_blanks(text.substr(0, colon)));
  const std::string_view value = trim_blanks(text.substr(colon + 1));
  if (name == "content-type") {
    if (is_visible_ascii(value))
      content_type_ = std::string(value);
    else
      content_type_.reset();
  } else if (name == "retry-after-ms") {
    retry_after_ms_ = std::string(value);
  } else if (name == "retry-after") {
    retry_after_ = std::string(value);
  }
  return line.size();
}

size_t HttpExchange::take_body(std::string_view bytes) {
  heard();
  // Body bytes mean that the head is over, so a coroutine still waiting for the head may go on.
  head_done_ = true;
  if (!bytes.empty()) {
    std::string piece = std::exchange(spare_, {});
    piece.assign(bytes);
    pieces_.push_back(std::move(piece));
  }
  wake_waiter();
  return bytes.size();
}

asio::awaitable<bool> HttpExchange::wait(bool (HttpExchange::*ready)() const) {
  // The condition is tested before sleeping, so a wake that came while nobody waited is not lost.
  while (!(this->*ready)()) {
    wake_.expires_at(std::chrono::steady_clock::time_point::max());
    std::error_code ec;
    co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // An ordinary wake and a cancelled coroutine both end the timer's wait with the same error, so
    // ec cannot tell them apart; the coroutine's cancellation state can.
    const auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) {
      detach();
      co_return false;
    }
  }
  co_return true;
}

}  // namespace detail

namespace {

using detail::CurlCore;
using detail::HttpExchange;

HttpFailure cancelled_request() {
  return {HttpFailure::Kind::Failed, "the request was cancelled"};
}

// A CR or LF inside a value would end its header line and begin another. Tab is allowed, and bytes
// from 0x80 up pass as well.
bool has_control_character(std::string_view text) {
  for (const char c : text)
    if (c != '\t' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)) return true;
  return false;
}

// The header lines for curl, or none when a value could break the request.
std::optional<curl_slist*> header_list(const HttpHeaders& headers) {
  curl_slist* list = nullptr;
  for (const auto& h : headers) {
    if (has_control_character(h.name) || has_control_character(h.value.view())) {
      detail::wipe_and_free(list);
      return std::nullopt;
    }
    base::SecretString line;
    // Room for the name, a separator of up to two characters and the value, so that the line need
    // not grow while the value is appended.
    line.reserve(h.name.size() + 2 + h.value.size());
    line.append(h.name);
    // Curl sends a header with no value only when it is written as "name;", whereas "name:" would
    // remove the header.
    line.append(h.value.empty() ? ";" : ": ");
    line.append(h.value.view());
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) {
      detail::wipe_and_free(list);
      return std::nullopt;
    }
    list = grown;
  }
  // A large body goes at once, without waiting for a 100 Continue.
  if (curl_slist* grown = curl_slist_append(list, "Expect:")) list = grown;
  return list;
}

class CurlHttp final : public AssistantHttp {
 public:
  explicit CurlHttp(std::shared_ptr<CurlCore> core) : core_(std::move(core)) {}

  asio::awaitable<HttpResult> post(std::string url, HttpHeaders headers, std::string body) override {
    co_return co_await send(std::move(url), std::move(headers), std::move(body), true);
  }
  asio::awaitable<HttpResult> get(std::string url, HttpHeaders headers) override {
    co_return co_await send(std::move(url), std::move(headers), {}, false);
  }

 private:
  // Until attach, the header list belongs to this function and must be wiped on each early return;
  // afterwards the exchange owns it. Returning early also drops the exchange, which takes the
  // request off curl.
  asio::awaitable<HttpResult> send(std::string url, HttpHeaders headers, std::string body, bool is_post) {
    if (auto failed = core_->ensure_open())
      co_return std::unexpected(HttpFailure{HttpFailure::Kind::Failed, std::move(*failed)});
    auto list = header_list(headers);
    if (!list)
      co_return std::unexpected(HttpFailure{HttpFailure::Kind::Failed, "a header value holds a control character"});
    CURL* easy = curl_easy_init();
    if (!easy) {
      detail::wipe_and_free(*list);
      co_return std::unexpected(HttpFailure{HttpFailure::Kind::Failed, "curl could not start a request"});
    }
    auto exchange = std::make_shared<HttpExchange>(core_, easy);
    exchange->body_ = std::move(body);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    if (is_post) {
      // An explicit size keeps curl from measuring the body with strlen, so zero bytes inside it
      // are sent too.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange->body_.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, exchange->body_.data());
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (!exchange->attach(*list))
      co_return std::unexpected(HttpFailure{HttpFailure::Kind::Failed, "curl could not start a request"});
    auto& e = *exchange;
    if (!co_await e.wait(&HttpExchange::head_ready)) co_return std::unexpected(cancelled_request());
    // When the head did arrive, a failure that followed it is not reported here: the caller gets
    // the answer, and next_piece returns the failure after the pieces already queued.
    if (!e.head_done_ && e.failure_) co_return std::unexpected(*e.failure_);
    co_return HttpAnswer(std::move(exchange));
  }

  std::shared_ptr<CurlCore> core_;
};

}  // namespace

HttpAnswer::HttpAnswer(std::shared_ptr<detail::HttpExchange> exchange) : exchange_(std::move(exchange)) {}
HttpAnswer::HttpAnswer(HttpAnswer&&) noexcept = default;
HttpAnswer::~HttpAnswer() = default;

std::uint16_t HttpAnswer::status() const {
  return exchange_->status_;
}

const std::optional<std::string>& HttpAnswer::content_type() const {
  return exchange_->content_type_;
}

std::optional<std::chrono::milliseconds> HttpAnswer::retry_after() const {
  return parse_retry_after(exchange_->retry_after_ms_, exchange_->retry_after_);
}

asio::awaitable<BodyPiece> HttpAnswer::next_piece() {
  auto& e = *exchange_;
  if (!co_await e.wait(&HttpExchange::body_ready)) co_return std::unexpected(cancelled_request());
  // Queued pieces come before the outcome, so bytes that arrived ahead of a failure are still
  // delivered.
  if (!e.pieces_.empty()) {
    std::string piece = std::move(e.pieces_.front());
    e.pieces_.pop_front();
    co_return std::optional<std::string>(std::move(piece));
  }
  if (e.failure_) co_return std::unexpected(*e.failure_);
  co_return std::optional<std::string>{};
}

asio::awaitable<std::expected<bool, HttpFailure>> HttpAnswer::next_piece(std::string& piece) {
  auto& e = *exchange_;
  if (!co_await e.wait(&HttpExchange::body_ready)) co_return std::unexpected(cancelled_request());
  if (!e.pieces_.empty()) {
    // The swap gives the caller the new bytes and leaves the caller's old buffer in the queue's
    // front. That buffer becomes spare_, and take_body fills it with the next piece.
    piece.swap(e.pieces_.front());
    e.spare_ = std::move(e.pieces_.front());
    e.pieces_.pop_front();
    co_return true;
  }
  if (e.failure_) co_return std::unexpected(*e.failure_);
  co_return false;
}

std::string assistant_user_agent() {
  return "Korvane/" + std::string(build_info().version);
}

std::expected<std::shared_ptr<AssistantHttp>, std::string> build_assistant_http_client(asio::any_io_executor executor,
                                                                                       HttpClientOptions options) {
  if (options.user_agent.empty()) options.user_agent = assistant_user_agent();
  return std::make_shared<CurlHttp>(std::make_shared<CurlCore>(std::move(executor), std::move(options)));
}

asio::awaitable<std::string> read_body_limited(HttpAnswer& answer, std::size_t limit) {
  std::string body;
  // With a limit of 10 and pieces of 6 bytes, two are read and 12 bytes returned. A limit of 0
  // reads nothing.
  while (body.size() < limit) {
    auto piece = co_await answer.next_piece();
    if (!piece || !*piece) break;
    body += **piece;
  }
  co_return body;
}

namespace {

// A trimmed decimal number, or none; infinite and absurd values count as none.
std::optional<double> decimal(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view t = *text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  // The whole text must be a number: "1.5" and "1e3" pass, while "120 s", a date, "inf" and an
  // empty value give none.
  if (t.empty() || ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
  return std::max(value, 0.0);
}

std::optional<std::chrono::milliseconds> as_duration(double ms) {
  // A delay past a year is no delay to wait for; it also keeps the cast in range.
  if (ms > 365.0 * 24 * 3600 * 1000) return std::nullopt;
  // Fractions of a millisecond are cut off: 1.7 becomes 1.
  return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

}  // namespace

std::optional<std::chrono::milliseconds> parse_retry_after(std::optional<std::string_view> retry_after_ms,
                                                           std::optional<std::string_view> retry_after) {
  // The millisecond value wins whenever it is a number, even if as_duration then rejects it as too
  // long; the seconds are not consulted in that case. Otherwise "2.5" seconds gives 2500 ms.
  if (const auto ms = decimal(retry_after_ms)) return as_duration(*ms);
  if (const auto s = decimal(retry_after)) return as_duration(*s * 1000);
  return std::nullopt;
}

}  // namespace korvane::assistant
