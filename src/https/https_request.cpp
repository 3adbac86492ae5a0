/*
 * Builds the user agent text and applies the shared transfer checks with the scheme fixed to
 * https, so callers choose the CA file, agent and time limits but not the protocol.
 */
#include "https/https_request.h"

#include "build_info/build_info.h"
#include "web/transfer_checks.h"

namespace korvane::https {

std::string user_agent(std::string_view system) {
  // For system "Linux" the part in brackets is "Linux; " followed by kBuildArch.
  return "Korvane/" + std::string(build_info().version) + " (" + std::string(system) + "; " + kBuildArch + ")";
}

void apply_https_checks(CURL* c, const std::optional<std::filesystem::path>& ca_file, const std::string& agent,
                        std::chrono::seconds connect_limit, std::chrono::seconds overall_limit) {
  web::apply_transfer_checks(c, {.schemes = "https",
                                 .ca_file = ca_file,
                                 .user_agent = agent,
                                 .connect_limit = connect_limit,
                                 .overall_limit = overall_limit});
}

}  // namespace korvane::https
