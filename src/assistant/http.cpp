#include "assistant/http.h"

#include "update/build_info.h"

namespace korvane::assistant {

namespace detail {
class HttpExchange {};
}  // namespace detail

HttpAnswer::HttpAnswer(std::shared_ptr<detail::HttpExchange> exchange) : exchange_(std::move(exchange)) {}
HttpAnswer::HttpAnswer(HttpAnswer&&) noexcept = default;
HttpAnswer& HttpAnswer::operator=(HttpAnswer&&) noexcept = default;
HttpAnswer::~HttpAnswer() = default;
std::uint16_t HttpAnswer::status() const {
  return 0;
}
const std::optional<std::string>& HttpAnswer::content_type() const {
  static const std::optional<std::string> none;
  return none;
}
std::optional<std::chrono::milliseconds> HttpAnswer::retry_after() const {
  return std::nullopt;
}
asio::awaitable<BodyPiece> HttpAnswer::next_piece() {
  co_return std::optional<std::string>{};
}

std::string assistant_user_agent() {
  return "Korvane/" + std::string(update::build_info().version);
}

std::expected<std::shared_ptr<AssistantHttp>, std::string> build_assistant_http_client(asio::any_io_executor,
                                                                                       HttpClientOptions) {
  return std::unexpected(std::string("not built yet"));
}

asio::awaitable<std::string> read_body_limited(HttpAnswer&, std::size_t) {
  co_return std::string{};
}

std::optional<std::chrono::milliseconds> parse_retry_after(std::optional<std::string_view>,
                                                           std::optional<std::string_view>) {
  return std::nullopt;
}

}  // namespace korvane::assistant
