/*
 * Defines getaddrinfo in the test program itself, so that calls resolve to it before the C
 * library's version. It recognises special names, delays or combines their answers, and gets the
 * actual address lists from the real function. The count of slow lookups is atomic, as lookups may
 * run on several threads.
 */
#include "testsupport/slow_resolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace korvane::testsupport {
namespace {

std::atomic<int> slow_lookups{0};

}  // namespace

int slow_lookups_begun() {
  return slow_lookups.load();
}

std::string slow_name(int milliseconds) {
  return std::to_string(milliseconds) + ".slow.invalid";
}

}  // namespace korvane::testsupport

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  // RTLD_NEXT finds the next definition after this one, which is the real function; a plain lookup
  // could find this one again and recurse. The static is set once, even with several threads.
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  constexpr std::string_view kSuffix = ".slow.invalid";
  std::string_view name = node ? node : "";
  // A numeric-only request never asks a name server, so it never waits.
  const bool numeric = hints && (hints->ai_flags & AI_NUMERICHOST);
  if (!numeric && name == korvane::testsupport::kDualStackName) {
    addrinfo* v6 = nullptr;
    addrinfo* v4 = nullptr;
    if (const int rc = real("::1", service, hints, &v6); rc != 0) return rc;
    // The first list is already allocated here, so a failure of the second must free it before
    // returning.
    if (const int rc = real("127.0.0.1", service, hints, &v4); rc != 0) {
      ::freeaddrinfo(v6);
      return rc;
    }
    // freeaddrinfo frees entry by entry, so one chain of both lists is freed as one.
    addrinfo* last = v6;
    while (last->ai_next) last = last->ai_next;
    last->ai_next = v4;
    *res = v6;
    return 0;
  }
  if (numeric || !name.ends_with(kSuffix)) return real(node, service, hints, res);
  // For "250.slow.invalid" the 13 characters of the suffix are cut from 16, which leaves "250" and
  // a wait of 250 ms. A prefix that is not a number gives 0 and no wait.
  const int delay = std::atoi(std::string(name.substr(0, name.size() - kSuffix.size())).c_str());
  // Counted before the sleep, so a test can see that the lookup has begun while it is still
  // waiting.
  ++korvane::testsupport::slow_lookups;
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return real("127.0.0.1", service, hints, res);
}
