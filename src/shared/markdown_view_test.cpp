#include <gtest/gtest.h>

#include <QTextDocument>
#include <string>
#include <string_view>
#include <vector>

#include "shared/markdown_view.h"

namespace korvane::shared {
namespace {

// Fed piece by piece, the view shows what the whole text shows at once.
TEST(MarkdownView, AGrowingTextEndsAsTheWholeTextReads) {
  const std::string text =
      "# Title\n\nSome *words* and a [link](https://example.com).\n\n- one\n- two\n\n```sh\nls -la\n\necho done\n```\n\n"
      "| a | b |\n|---|---|\n| 1 | 2 |\n\nLast <b>line</b>";
  MarkdownView whole(QString::fromStdString(text));
  MarkdownView grown;
  for (std::size_t n = 1; n <= text.size(); n += 7) grown.set_growing_text(std::string_view(text).substr(0, n));
  grown.set_growing_text(text);
  EXPECT_EQ(grown.toPlainText().simplified(), whole.toPlainText().simplified());
  EXPECT_TRUE(grown.toPlainText().contains("<b>line</b>")) << "raw HTML stays text";
  EXPECT_TRUE(grown.toHtml().contains("<table"));

  // A text that is not a continuation starts over.
  grown.set_growing_text("other\n\nwords");
  EXPECT_EQ(grown.toPlainText().simplified(), QStringLiteral("other words"));
}

// A view that fits its text answers the height for any width, and keeps wrapping at its own.
TEST(MarkdownView, TheHeightForAWidthLeavesTheViewsOwnWidth) {
  MarkdownView view;
  view.set_fits_text(true);
  view.set_growing_text(std::string(40, 'w') + " words that wrap when the view is narrow, and more words after them");
  view.document()->setTextWidth(400);
  const int wide = view.heightForWidth(400);
  const int narrow = view.heightForWidth(80);
  EXPECT_GT(narrow, wide);
  EXPECT_EQ(view.document()->textWidth(), 400);
  EXPECT_EQ(view.heightForWidth(400), wide);
  view.set_growing_text(std::string(40, 'w') +
                        " words that wrap when the view is narrow, and more words after them\n\nmore");
  EXPECT_GT(view.heightForWidth(400), wide) << "what was added counts at the view's own width";
}

TEST(MarkdownView, AnAnchorScrollsAndOtherLinksGoToTheHandler) {
  MarkdownView view("[site](https://example.com/x) [top](#top)");
  std::vector<QUrl> links;
  view.follow_link(QUrl("https://example.com/x"));
  view.set_link_handler([&](const QUrl& url) { links.push_back(url); });
  view.follow_link(QUrl("#top"));
  view.follow_link(QUrl("ftp://example.com"));
  EXPECT_EQ(links, std::vector<QUrl>{QUrl("ftp://example.com")}) << "the handler decides what opens";
}

}  // namespace
}  // namespace korvane::shared
