#include "assistant/provider.h"

#include <sys/random.h>

#include <cerrno>
#include <ctime>

namespace korvane::assistant {

ProviderError answer_broke_off() {
  return {.kind = ProviderErrorKind::Network, .detail = "the answer broke off"};
}

namespace {

class SystemEnv final : public AssistantEnv {
 public:
  std::int64_t now_ms() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }

  // Straight from the kernel's generator: public ids must not repeat across processes.
  std::uint64_t random_u64() override {
    std::uint64_t value = 0;
    auto* out = reinterpret_cast<char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
      const ssize_t n = getrandom(out + got, sizeof value - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return value;
  }
};

}  // namespace

std::shared_ptr<AssistantEnv> system_env() {
  static const auto env = std::make_shared<SystemEnv>();
  return env;
}

}  // namespace korvane::assistant
