/*
 * Checks the image sets both through their own loaders and through the stacked lookup that views
 * use. The listing helpers supply the paths, so a new icon is covered as soon as its table names
 * it. The outline icons are held to one root element and a small set of tags, while the file
 * pictures and the logos have looser rules of their own. Further tests cover near-miss paths, and
 * that no path belongs to two sets.
 */
#include "app/assets/embedded_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/assets/asset_source.h"
#include "app/assets/file_icons.h"
#include "app/assets/kit_icons.h"
#include "app/assets/logos.h"
#include "app/assets/testing/list_assets.h"

namespace korvane::app::assets {
namespace {

// Compared byte for byte, line breaks and attribute order included, so an icon exported with
// another layout fails even if it would draw the same.
constexpr std::string_view kRoot =
    "<svg\n  xmlns=\"http://www.w3.org/2000/svg\"\n  width=\"24\"\n  height=\"24\"\n  viewBox=\"0 0 24 24\"\n"
    "  fill=\"none\"\n  stroke=\"currentColor\"\n  stroke-width=\"2\"\n  stroke-linecap=\"round\"\n"
    "  stroke-linejoin=\"round\"\n>\n";

// The outline sets: the application's own and the component kit's.
std::vector<std::string_view> outline_icons() {
  // An empty prefix matches every path, so this takes in both whole sets.
  auto paths = list_embedded_icons("");
  auto kit = list_kit_icons("");
  paths.insert(paths.end(), kit.begin(), kit.end());
  return paths;
}

TEST(EmbeddedIcons, EveryDocumentSharesTheRootAndOutlineStyle) {
  const auto paths = outline_icons();
  // A set drops repeats, so equal sizes mean no path occurs twice, within a set or across the two.
  // A kit icon sharing a path with an application icon would never be drawn, as the application's
  // set is asked first.
  EXPECT_EQ(std::set<std::string_view>(paths.begin(), paths.end()).size(), paths.size());
  std::size_t total = 0;
  for (auto path : paths) {
    SCOPED_TRACE(path);
    const auto doc = load_asset(path);
    ASSERT_TRUE(doc.has_value());
    total += doc->size();
    EXPECT_TRUE(doc->starts_with(kRoot));
    EXPECT_TRUE(doc->ends_with("</svg>\n"));
    const std::string text(*doc);
    // Walks from one '<' to the next and takes the tag name up to a space, line break or '>'. The
    // line break matters for the root, written as "<svg" and a new line; a closing tag keeps its
    // slash and reads as "/svg".
    for (auto at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
      const auto end = text.find_first_of(" \n>", at);
      const auto name = text.substr(at + 1, end - at - 1);
      // Other tags, such as a group or an ellipse, fail here, and so does an XML comment, whose
      // name would read as "!--".
      const bool allowed =
          name == "svg" || name == "/svg" || name == "path" || name == "circle" || name == "rect" || name == "line";
      EXPECT_TRUE(allowed) << name;
    }
    // Outline icons are stroked and not filled; these two are the exceptions that must hold a
    // filled part, and any other icon that gains one fails.
    const bool has_dots = path == "icons/palette.svg" || path == "icons/key-round.svg";
    EXPECT_EQ(text.find("fill=\"currentColor\"") != std::string::npos, has_dots);
    EXPECT_EQ(text.find("#"), std::string::npos);  // no fixed colour
  }
  // The two sets have 98 and 30 paths, so the floor asks for about 235 bytes a document on
  // average. The shared root alone takes about 200, so documents with nothing drawn in them would
  // not reach it.
  EXPECT_GT(total, 30000u);
}

TEST(EmbeddedIcons, LookupIsExact) {
  ASSERT_TRUE(load_embedded_icon("icons/gpu.svg").has_value());
  EXPECT_NE(load_embedded_icon("icons/gpu.svg"), load_embedded_icon("icons/eye.svg"));
  // The bytes are served in place: two lookups give the same memory.
  EXPECT_EQ(load_embedded_icon("icons/eye.svg")->data(), load_embedded_icon("icons/eye.svg")->data());
  // The misses fail at different steps: "icons/x.svg" is under the shortest length, the one ending
  // in "-xx" is over the longest, and the resource path has the wrong start.
  // "icons/../icons/eye.svg" passes all three checks and is stopped by the name table.
  // "icons/search.svg" is a kit icon, which this loader must not serve.
  for (const char* miss : {"icons/GPU.svg", "icons\\gpu.svg", "icons/gpu.svg ", "gpu.svg", "icons/gpu", "icons/gpu.SVG",
                           "icons/gpu.svgx", "", "icons/x.svg", "icons/search.svg", "icons/arrow-right-to-line-xx.svg",
                           ":/korvane/icons/gpu.svg", "icons/../icons/eye.svg"}) {
    EXPECT_FALSE(load_embedded_icon(miss).has_value()) << miss;
  }
  // The expected order is that of the name table, not alphabetical, so moving a folder icon in the
  // table changes this result.
  EXPECT_EQ(
      list_embedded_icons("icons/folder-"),
      (std::vector<std::string_view>{"icons/folder-tree.svg", "icons/folder-plus.svg", "icons/folder-code.svg",
                                     "icons/folder-up.svg", "icons/folder-root.svg", "icons/folder-symlink.svg"}));
  EXPECT_TRUE(list_embedded_icons("icons/zzz").empty());
}

// Every image a view names is served by one of the sets, the first that holds it.
TEST(AssetSource, StacksLogosTheApplicationsIconsAndTheKits) {
  for (const char* path : {"icons/os/linux.svg", "icons/brand/docker.svg", "icons/gpu.svg", "icons/x.svg",
                           "icons/close.svg", "icons/chevron-up.svg", "icons/search.svg"}) {
    EXPECT_TRUE(load_asset(path).has_value()) << path;
  }
  // "icons/os/Linux.svg" differs from a served logo in case alone, and "icons/os/" is a folder,
  // not a document.
  for (const char* miss : {"icons/os/Linux.svg", "", "icons/os/", "icons/zzz.svg"})
    EXPECT_FALSE(load_asset(miss).has_value()) << miss;
  EXPECT_EQ(load_asset("icons/eye.svg"), load_embedded_icon("icons/eye.svg"));

  EXPECT_EQ(list_assets("icons/brand/"), std::vector<std::string_view>{"icons/brand/docker.svg"});
  const auto all = list_assets("");
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  // list_assets removes repeats, so the check for equal neighbours cannot reveal a path held by
  // two sets. This sum does: such a path counts twice on the right and once on the left.
  EXPECT_EQ(all.size(), list_embedded_icons("").size() + list_kit_icons("").size() + list_logos("").size() +
                            list_file_icons("").size());
  // A prefix lists what begins with it, from whichever set holds it, and nothing else.
  for (std::string_view prefix : {"icons/os/", "icons/files/", "icons/folder-", "icons/chevron-", "icons/zzz"}) {
    std::vector<std::string_view> want;
    // Copying keeps the sorted order, so the comparison covers order as well as content.
    // "icons/folder-" draws on two sets, since "icons/folder-open.svg" is the kit's.
    std::copy_if(all.begin(), all.end(), std::back_inserter(want), [&](auto p) { return p.starts_with(prefix); });
    EXPECT_EQ(list_assets(prefix), want) << prefix;
  }
}

// The colour file pictures keep their own colours on a 16-unit grid; every one is served.
TEST(AssetSource, FilePicturesAreServedWhole) {
  const auto files = list_file_icons("");
  // Without this, an empty set would pass the loop below unchecked.
  ASSERT_FALSE(files.empty());
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
  for (auto path : files) {
    SCOPED_TRACE(path);
    const auto doc = load_asset(path);
    ASSERT_TRUE(doc.has_value());
    // Looser than for the outline icons: the root's attributes are left open and the closing tag
    // need not be the last thing in the document.
    EXPECT_TRUE(doc->starts_with("<svg")) << *doc;
    EXPECT_NE(doc->find("</svg>"), std::string_view::npos);
  }
  EXPECT_TRUE(load_asset("icons/files/folder-redis.svg").has_value());
  EXPECT_FALSE(load_asset("icons/files/nothing.svg").has_value());
}

// The logos are filled marks on the 24-unit grid, each with its name as a title, in the
// current colour so that both themes show them.
TEST(AssetSource, LogosAreTitledMarksInTheCurrentColour) {
  for (auto path : list_logos("")) {
    SCOPED_TRACE(path);
    const auto doc = load_logo(path);
    ASSERT_TRUE(doc.has_value());
    EXPECT_NE(doc->find("viewBox=\"0 0 24 24\""), std::string_view::npos);
    EXPECT_NE(doc->find("<title>"), std::string_view::npos);
    EXPECT_NE(doc->find("currentColor"), std::string_view::npos);
    // With no '#' there can be no hexadecimal colour, which would stay the same in both themes.
    EXPECT_EQ(doc->find('#'), std::string_view::npos);
    EXPECT_TRUE(doc->ends_with("</svg>\n"));
  }
}

}  // namespace
}  // namespace korvane::app::assets
