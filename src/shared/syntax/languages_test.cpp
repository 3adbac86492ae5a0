/*
 * Resolves each name in kLanguageNames and checks that its grammar's ABI is within the range
 * tree-sitter accepts and that its query compiled and styles at least one capture.
 */
#include "shared/syntax/languages.h"

#include <gtest/gtest.h>

namespace korvane::syntax {
namespace {

TEST(Languages, EveryGrammarLoadsAndEveryQueryCompiles) {
  for (std::string_view name : kLanguageNames) {
    SCOPED_TRACE(std::string(name));
    const Language* language = find_language(name);
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->name, name);
    // Line languages are styled without a grammar or a query, so the checks below do not apply to
    // them.
    if (language->line) continue;
    ASSERT_NE(language->grammar, nullptr);
    const std::uint32_t abi = ts_language_abi_version(language->grammar);
    EXPECT_GE(abi, static_cast<std::uint32_t>(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION));
    EXPECT_LE(abi, static_cast<std::uint32_t>(TREE_SITTER_LANGUAGE_VERSION));
    EXPECT_NE(language->query, nullptr) << language->query_error;
    EXPECT_TRUE(language->query_error.empty()) << language->query_error;
    std::size_t styled = 0;
    for (const auto& style : language->capture_styles) styled += style.has_value();
    EXPECT_GT(styled, 0u) << "no capture of the query maps onto a style";
  }
  EXPECT_EQ(find_language("text"), nullptr);
  EXPECT_EQ(find_language("cobol"), nullptr);
  // Two lookups of one name must return the same object, so callers can compare languages by
  // pointer.
  EXPECT_EQ(find_language("yaml"), find_language("yaml"));
}

}  // namespace
}  // namespace korvane::syntax
