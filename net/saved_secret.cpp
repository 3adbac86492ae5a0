#include "net/saved_secret.h"

#include <functional>

#include "net/timed_step.h"

namespace korvane::net {

asio::awaitable<std::optional<base::SecretString>> load_saved_secret(ConnectionTask& task,
                                                                     std::shared_ptr<keychain::SecretSource> source,
                                                                     const keychain::SecretId& id) {
  if (!source) co_return std::nullopt;
  // Named first: g++ 12 mishandles temporaries with destructors inside co_await.
  std::function<std::optional<base::SecretString>()> job = [source, id]() -> std::optional<base::SecretString> {
    auto r = source->get(id);
    if (!r || !*r || (*r)->empty()) return std::nullopt;
    return std::move(**r);
  };
  auto answer = co_await task.run_blocking<std::optional<base::SecretString>>(std::move(job));
  if (!answer) co_return std::nullopt;
  co_return std::move(*answer);
}

}  // namespace korvane::net
