#pragma once

// What every request of the program's own to its web services shares (the notices feed,
// the usage events): https only, the certificate and the host name checked, and the two
// time limits. Redirects are the caller's choice.

#include <chrono>
#include <filesystem>
#include <optional>

typedef void CURL;

namespace korvane::promotion {

// The version the program reports to its services.
inline constexpr char kAppVersion[] = "0.1.22";

// The processor architecture the program is built for.
#if defined(__aarch64__)
inline constexpr char kBuildArch[] = "aarch64";
#else
inline constexpr char kBuildArch[] = "x86_64";
#endif

// `ca_file`: certificates to trust instead of the system's (tests with their own
// authority).
void apply_https_checks(CURL* curl, const std::optional<std::filesystem::path>& ca_file,
                        std::chrono::seconds connect_limit, std::chrono::seconds overall_limit);

}  // namespace korvane::promotion
