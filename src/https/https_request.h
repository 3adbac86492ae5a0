#pragma once

// What every request of the program's own to its web services shares (the notices feed,
// the usage events, the updater): https only and the two time limits, over the checks
// every request of the program makes (web/transfer_checks.h). Redirects stay off unless
// the caller turns them on after. No Qt here.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

typedef void CURL;

namespace korvane::https {

// The processor architecture the program is built for.
#if defined(__aarch64__)
inline constexpr char kBuildArch[] = "aarch64";
#else
inline constexpr char kBuildArch[] = "x86_64";
#endif

// "Korvane/" + the build's version + " (" + system + "; " + kBuildArch + ")".
std::string user_agent(std::string_view system);

// `ca_file`: certificates to trust instead of the system's (tests with their own
// authority). An overall limit of 0 s sets none.
void apply_https_checks(CURL* curl, const std::optional<std::filesystem::path>& ca_file, const std::string& user_agent,
                        std::chrono::seconds connect_limit, std::chrono::seconds overall_limit);

}  // namespace korvane::https
