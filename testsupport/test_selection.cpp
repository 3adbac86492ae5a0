/*
 * Turns a list of source files on the command line into a GoogleTest filter. One function cuts the
 * flag out of argv; the other walks the registered tests, matches the file each was defined in
 * against the list and joins the full names of the matches with colons. The second reads and
 * replaces GoogleTest's own filter flag, so it has to run after that flag has been parsed.
 */
#include "testsupport/test_selection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

namespace korvane::testsupport {
namespace {

constexpr std::string_view kFlag = "--korvane_sources=";

// __FILE__ is the path the compiler was given: absolute, or relative to the build folder
// when the compiler cache rewrites it; either ends with the path from the top of the tree.
bool defined_in(std::string_view file, std::string_view source) {
  const std::string normal = std::filesystem::path(file).lexically_normal().generic_string();
  std::string_view f = normal;
  if (!f.ends_with(source)) return false;
  // The match must start at a path separator: "a_test.cpp" fits "/src/a_test.cpp" but not
  // "/src/data_test.cpp".
  return f.size() == source.size() || f[f.size() - source.size() - 1] == '/';
}

// Only sources with these endings must define a test; others in the list may match nothing without
// failing the run.
bool holds_tests(std::string_view source) {
  return source.ends_with("_test.cpp") || source.ends_with("_tests.cpp");
}

}  // namespace

std::vector<std::string> take_source_selection(int& argc, char** argv) {
  std::vector<std::string> sources;
  // Kept arguments are moved down in place, after the program name. `kept` never passes `i`, so no
  // unread argument is overwritten.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(kFlag)) {
      argv[kept++] = argv[i];
      continue;
    }
    std::string_view list = arg.substr(kFlag.size());
    while (!list.empty()) {
      const auto comma = list.find(',');
      const auto item = list.substr(0, comma);
      if (!item.empty()) sources.emplace_back(item);
      // Without a comma the rest is the last item; empty items, as in "a,,b", are dropped above.
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return sources;
}

bool apply_source_selection(const std::vector<std::string>& sources) {
  if (sources.empty() || GTEST_FLAG_GET(filter) != "*") return true;
  // Keyed by source, so a path listed twice is counted and reported once.
  std::map<std::string, int> found;
  for (const auto& s : sources) found[s] = 0;
  std::string filter;
  const auto* unit = ::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit->total_test_suite_count(); ++i) {
    const auto* suite = unit->GetTestSuite(i);
    for (int j = 0; j < suite->total_test_count(); ++j) {
      const auto* info = suite->GetTestInfo(j);
      for (auto& [source, count] : found) {
        if (!defined_in(info->file(), source)) continue;
        ++count;
        if (!filter.empty()) filter += ':';
        filter += std::string(info->test_suite_name()) + "." + info->name();
        // A test goes to the first source that matches, so its name enters the filter once.
        break;
      }
    }
  }
  bool ok = true;
  for (const auto& [source, count] : found) {
    if (count == 0 && holds_tests(source)) {
      std::fprintf(stderr, "korvane: %s defines no test in this program\n", source.c_str());
      ok = false;
    }
  }
  // Nothing selected must not become "everything".
  GTEST_FLAG_SET(filter, filter.empty() ? std::string("-*") : filter);
  return ok;
}

}  // namespace korvane::testsupport
