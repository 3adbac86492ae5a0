#include "analytics/usage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::analytics {
namespace {

namespace fs = std::filesystem;

struct Unposted {
  std::string_view name;
  std::string_view reason;
};
const std::vector<Unposted> kUnposted = {
#include "analytics/unposted_counters.inc"
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "ssh_proxy_command" is posted as UsageCounter::SshProxyCommand.
std::string enumerator_of(std::string_view name) {
  std::string out;
  bool up = true;
  for (const char c : name) {
    if (c == '_') {
      up = true;
      continue;
    }
    out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    up = false;
  }
  return out;
}

bool test_source(const fs::path& p, std::string_view text) {
  const auto stem = p.stem().string();
  return (stem.ends_with("_test") || stem.ends_with("_tests")) && text.find("TEST") != std::string_view::npos;
}

bool identifier_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The code without its comments: a counter named in a comment is no post. String and
// character literals (raw ones too) are kept as they are, comment marks inside them too.
std::string without_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const auto copy_until = [&](std::string_view end) {
    const auto at = text.find(end, i);
    const std::size_t stop = at == std::string_view::npos ? text.size() : at + end.size();
    out.append(text.substr(i, stop - i));
    i = stop;
  };
  while (i < text.size()) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '/' && next == '/') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '/' && next == '*') {
      const auto end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
      out += ' ';
    } else if (c == 'R' && next == '"' && (i == 0 || !identifier_char(text[i - 1]))) {
      const auto open = text.find('(', i);
      if (open == std::string_view::npos) return out;
      const std::string close = ")" + std::string(text.substr(i + 2, open - i - 2)) + "\"";
      copy_until(close);
    } else if (c == '"' || (c == '\'' && (i == 0 || !identifier_char(text[i - 1])))) {
      // Up to the unescaped closing quote (a digit separator is no quote: it follows a digit).
      out += c;
      for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) out += text[i++];
        out += text[i];
      }
      if (i < text.size()) out += text[i++];
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// `word` as a whole identifier: "UsageCounter::Ssh" is not found in "UsageCounter::SshJump".
bool has_identifier(std::string_view code, std::string_view word) {
  for (auto at = code.find(word); at != std::string_view::npos; at = code.find(word, at + 1)) {
    const auto end = at + word.size();
    if ((at == 0 || !identifier_char(code[at - 1])) && (end == code.size() || !identifier_char(code[end]))) return true;
  }
  return false;
}

// The product's sources, without the counters' own tables and without comments.
std::string product_text(const fs::path& root) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const auto& p = entry.path();
    if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
    if (p.parent_path().filename() == "analytics" && p.stem() == "usage") continue;
    auto text = read_file(p);
    if (!test_source(p, text)) all += without_comments(text) + "\n";
  }
  return all;
}

// The name as a literal on a line that hands it to a by-name post (`feature("upload")`,
// `record(x ? "upload" : "download")`); the same word elsewhere ("serial") is no post.
bool posted_by_name(std::string_view product, std::string_view name) {
  const std::string literal = "\"" + std::string(name) + "\"";
  for (auto at = product.find(literal); at != std::string_view::npos; at = product.find(literal, at + 1)) {
    const auto line_start = product.rfind('\n', at);
    const auto before = product.substr(line_start == std::string_view::npos ? 0 : line_start, at - line_start);
    if (before.find("feature(") != std::string_view::npos || before.find("record(") != std::string_view::npos)
      return true;
  }
  return false;
}

// What the scan counts as a post of UsageCounter::Ssh: a whole identifier in code only.
TEST(UsageCounters, TheScanSeesWholeIdentifiersInCodeOnly) {
  struct Case {
    std::string_view code;
    bool posted;
  };
  const Case cases[] = {
      {"usage.feature(UsageCounter::Ssh);", true},
      {"usage.feature(UsageCounter::SshJump);", false},
      {"// usage.feature(UsageCounter::Ssh);", false},
      {"/* UsageCounter::Ssh */ usage.feature(UsageCounter::Sftp);", false},
      {"const char* s = \"// \"; usage.feature(UsageCounter::Ssh);", true},
      {"const char c = '\"'; usage.feature(UsageCounter::Ssh);", true},
      {"auto r = R\"(/* )\"; feature(UsageCounter::Ssh);", true},
      {"x = 1'000; // UsageCounter::Ssh", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(has_identifier(without_comments(c.code), "UsageCounter::Ssh"), c.posted) << c.code;
}

// Every counter is posted somewhere, by its enumerator or by its name, or listed with the
// reason it is not.
TEST(UsageCounters, EveryCounterIsPostedOrListedWithItsReason) {
  const char* root = std::getenv("KORVANE_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const std::string header = read_file(fs::path(root) / "src/analytics/usage.h");
  const std::string product = product_text(root);
  std::set<std::string_view> listed;
  for (const auto& u : kUnposted) {
    EXPECT_FALSE(u.reason.empty()) << u.name;
    EXPECT_TRUE(find_usage_counter(u.name)) << u.name << " is no counter";
    listed.insert(u.name);
  }
  std::ostringstream unposted, stale;
  for (std::size_t i = 0; i < kUsageCounterCount; ++i) {
    const auto name = usage_counter_name(static_cast<UsageCounter>(i));
    const std::string enumerator = enumerator_of(name);
    ASSERT_NE(header.find("  " + enumerator + ",\n"), std::string::npos) << name << " has no enumerator " << enumerator;
    const bool posted = has_identifier(product, "UsageCounter::" + enumerator) || posted_by_name(product, name);
    if (!posted && !listed.contains(name)) unposted << "  " << name << "\n";
    if (posted && listed.contains(name)) stale << "  " << name << "\n";
  }
  EXPECT_EQ(unposted.str(), "") << "counters that no product code posts: post each, or list it with its reason in "
                                   "src/analytics/unposted_counters.inc";
  EXPECT_EQ(stale.str(), "") << "listed in src/analytics/unposted_counters.inc, yet posted: take them off the list";
}

}  // namespace
}  // namespace korvane::analytics
