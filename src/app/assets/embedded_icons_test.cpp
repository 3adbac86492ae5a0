#include "app/assets/embedded_icons.h"

#include <gtest/gtest.h>

#include <set>

namespace korvane::app::assets {
namespace {

constexpr std::string_view kRoot =
    "<svg\n  xmlns=\"http://www.w3.org/2000/svg\"\n  width=\"24\"\n  height=\"24\"\n  viewBox=\"0 0 24 24\"\n"
    "  fill=\"none\"\n  stroke=\"currentColor\"\n  stroke-width=\"2\"\n  stroke-linecap=\"round\"\n"
    "  stroke-linejoin=\"round\"\n>\n";

TEST(EmbeddedIcons, EveryDocumentSharesTheRootAndOutlineStyle) {
  const auto paths = list_embedded_icons("");
  ASSERT_EQ(paths.size(), 114u);
  EXPECT_EQ(paths.front(), "icons/server.svg");
  EXPECT_EQ(paths.back(), "icons/brand/docker.svg");
  EXPECT_EQ(std::set<std::string_view>(paths.begin(), paths.end()).size(), 114u);
  std::size_t total = 0;
  for (auto path : paths) {
    SCOPED_TRACE(path);
    const auto doc = load_embedded_icon(path);
    ASSERT_TRUE(doc.has_value());
    total += doc->size();
    EXPECT_TRUE(doc->starts_with(kRoot));
    EXPECT_TRUE(doc->ends_with("</svg>\n"));
    const std::string text(*doc);
    for (auto at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
      const auto end = text.find_first_of(" \n>", at);
      const auto name = text.substr(at + 1, end - at - 1);
      const bool allowed = name == "svg" || name == "/svg" || name == "path" || name == "circle" || name == "rect" ||
                           name == "line";
      EXPECT_TRUE(allowed) << name;
    }
    const bool has_dots = path == "icons/palette.svg" || path == "icons/key-round.svg";
    EXPECT_EQ(text.find("fill=\"currentColor\"") != std::string::npos, has_dots);
    EXPECT_EQ(text.find("#"), std::string::npos);  // no fixed colour
  }
  EXPECT_GT(total, 30000u);
}

TEST(EmbeddedIcons, LookupIsExact) {
  ASSERT_TRUE(load_embedded_icon("icons/gpu.svg").has_value());
  EXPECT_NE(load_embedded_icon("icons/gpu.svg"), load_embedded_icon("icons/eye.svg"));
  // The bytes are served in place: two lookups give the same memory.
  EXPECT_EQ(load_embedded_icon("icons/eye.svg")->data(), load_embedded_icon("icons/eye.svg")->data());
  for (const char* miss : {"icons/GPU.svg", "icons\\gpu.svg", "icons/gpu.svg ", "gpu.svg", "icons/gpu", "icons/gpu.SVG",
                           "icons/gpu.svgx", "", "icons/x.svg", "icons/arrow-right-to-line-xx.svg",
                           ":/korvane/icons/gpu.svg", "icons/../icons/eye.svg"}) {
    EXPECT_FALSE(load_embedded_icon(miss).has_value()) << miss;
  }
  EXPECT_EQ(list_embedded_icons("icons/folder-"),
            (std::vector<std::string_view>{"icons/folder-tree.svg", "icons/folder-plus.svg", "icons/folder-code.svg",
                                           "icons/folder-up.svg", "icons/folder-root.svg", "icons/folder-symlink.svg"}));
  EXPECT_TRUE(list_embedded_icons("icons/zzz").empty());
}

}  // namespace
}  // namespace korvane::app::assets
