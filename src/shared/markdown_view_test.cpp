#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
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

// Each block of a text fed piece by piece takes its own format, as in the text read whole:
// one inserted after another block does not take that block's.
TEST(MarkdownView, AGrownTextsBlocksKeepTheirOwnFormats) {
  const char* const texts[] = {
      "A paragraph.\n\n```sh\nls -la\necho done\n```\n\nThe paragraph after.",
      "```sh\nls\n```\n\nAfter the code.\n\n```\nmore code\n```\n",
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n```sh\ncode after a table\n```\n\nWords.",
      "- one\n- two\n\n```sh\ncode after a list\n```\n\n> quoted\n\nPlain.",
  };
  struct Block {
    QString text;
    bool code;
    bool unbroken;
    int indent;
    bool operator==(const Block&) const = default;
  };
  const auto blocks = [](const MarkdownView& view) {
    std::vector<Block> out;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty())
        out.push_back({b.text(), b.blockFormat().hasProperty(QTextFormat::BlockCodeFence),
                       b.blockFormat().nonBreakableLines(), int(b.blockFormat().leftMargin())});
    return out;
  };
  for (const std::string text : texts) {
    SCOPED_TRACE(text);
    const MarkdownView whole(QString::fromStdString(text));
    for (const std::size_t step : {1u, 5u, 13u}) {
      MarkdownView grown;
      for (std::size_t n = step; n < text.size(); n += step)
        grown.set_growing_text(std::string_view(text).substr(0, n));
      grown.set_growing_text(text);
      const auto got = blocks(grown), want = blocks(whole);
      ASSERT_EQ(got.size(), want.size()) << step;
      for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == want[i]) << step << ": " << want[i].text.toStdString();
    }
  }
}

// Shown, a view of a code line wider than itself shows the line's start.
TEST(MarkdownView, AWideCodeLineShowsItsStart) {
  MarkdownView view(QString(), nullptr, MarkdownView::Fit::Text);
  view.set_text_width(200);
  view.set_growing_text("Words.\n\n```sh\n" + std::string(400, 'x') + "\n```\n");
  view.resize(200, view.heightForWidth(200));
  view.show();
  QCoreApplication::processEvents();
  ASSERT_GT(view.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
}

// A text cut out of a longer one inside a line meets the rest without a margin, and a code
// line there wraps instead of running past the view.
TEST(MarkdownView, ATextCutInsideALineHasNoMarginAndWrapsThere) {
  const std::string code = "```sh\n" + std::string(60, 'x') + ";" + std::string(60, 'y') + "\n```\n";
  for (const std::string& text : {std::string("Words that go on in the next view"), code}) {
    MarkdownView view(QString(), nullptr, MarkdownView::Fit::Text);
    view.set_text_width(200);
    view.set_cut_edges(true, true);
    view.set_growing_text(text);
    const QTextBlockFormat format = view.document()->firstBlock().blockFormat();
    EXPECT_EQ(format.topMargin(), 0);
    EXPECT_EQ(view.document()->lastBlock().blockFormat().bottomMargin(), 0);
    EXPECT_FALSE(format.nonBreakableLines());
    EXPECT_LE(view.document()->idealWidth(), 201) << text;
  }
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
