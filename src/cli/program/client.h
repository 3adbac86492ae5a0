#pragma once

// The korvane command's steps, apart from main() so that its texts and layouts can be
// read in tests without a process.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalog_data.h"

namespace korvane::cli::program {

// The exit code when nothing ran on a host.
inline constexpr int kNothingRan = 255;

// The command's language: the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is
// set, "ja…" and "zh…" choosing those catalogs; English otherwise.
i18n::Locale client_locale();

// The text of a catalog key in the command's language, placeholders filled.
std::string client_text(std::string_view key,
                        const std::vector<std::pair<std::string_view, std::string_view>>& args = {});

// base + ".one" or ".other" for the count, as the command's language has them.
std::string client_plural_key(std::string_view base, std::uint64_t count);

// Runs one command line; gives the process's exit code.
int run(const std::vector<std::string>& args, bool stdout_is_terminal);

}  // namespace korvane::cli::program
