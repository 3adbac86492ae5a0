#include "assistant/provider.h"

#include <ctime>

#include "base/os_random.h"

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
  std::uint64_t random_u64() override { return base::os_random_u64(); }
};

}  // namespace

std::shared_ptr<AssistantEnv> system_env() {
  static const auto env = std::make_shared<SystemEnv>();
  return env;
}

}  // namespace korvane::assistant
