/*
 * Tests a Highlighter from outside, through the spans it gives for a line and the ranges its edits
 * report. Small texts are checked against a table of expected styles and, after each edit, against
 * a second highlighter that parses the same text afresh. Large texts go to ParseThreads workers,
 * and there Notified stands in for the owner: its callback counts the worker's calls, and settle
 * waits for them and takes the trees. The helpers testing::parsed and testing::parsing tell
 * whether a tree stands or a parse runs, which the spans alone would not show.
 */
#include "shared/syntax/highlighter.h"

#include "shared/syntax/languages.h"
#include "shared/syntax/parse_threads.h"
#include "shared/syntax/testing/highlighter_tree.h"
#include "shared/syntax/testing/span_equal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvane::syntax {
namespace {

// The length leaves out the line break, so the next line begins at begin + length + 1.
struct LineRange {
  std::size_t begin, length;
};

// A text always has at least one line, and one that ends in a line break has an empty last line:
// "a\n" gives {0, 1} and {2, 0}.
std::vector<LineRange> lines_of(const std::u16string& text) {
  std::vector<LineRange> lines;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find(u'\n', begin);
    if (end == std::u16string::npos) {
      lines.push_back({begin, text.size() - begin});
      return lines;
    }
    lines.push_back({begin, end - begin});
    begin = end + 1;
  }
}

// One entry for each line, in the order of lines_of, so that an index into one serves for the
// other.
std::vector<Spans> all_spans(Highlighter& highlighter) {
  std::vector<Spans> out;
  for (const LineRange& line : lines_of(highlighter.text()))
    out.push_back(highlighter.line_spans(line.begin, line.length));
  return out;
}

// Each char becomes one code unit, so for ASCII the offsets and sizes counted in the narrow string
// hold in the UTF-16 text too.
std::u16string u16(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

// The style over the first occurrence of `needle` in `text`'s line that holds it, when the
// whole needle has one style.
std::optional<Style> style_of(Highlighter& highlighter, std::string_view needle) {
  const std::u16string& text = highlighter.text();
  const std::size_t at = text.find(u16(needle));
  // No style is also the answer for a needle that is not in the text, so a case that expects
  // nullopt must spell its needle correctly.
  if (at == std::u16string::npos) return std::nullopt;
  for (const LineRange& line : lines_of(text)) {
    // The + 1 counts the line break as part of the line it ends, so every position in the text
    // belongs to some line.
    if (at < line.begin || at >= line.begin + line.length + 1) continue;
    for (const Span& span : highlighter.line_spans(line.begin, line.length)) {
      const std::size_t from = line.begin + span.start;
      // The span must cover the needle from end to end; one that covers it only in part is passed
      // over.
      if (from <= at && at + needle.size() <= from + span.length) return span.style;
    }
  }
  return std::nullopt;
}

struct StyleCase {
  std::string_view language, text, needle;
  std::optional<Style> style;
};

TEST(Highlighter, QueriesStyleWhatTheirCapturesName) {
  const StyleCase cases[] = {
      {"json", "{\"n\": 12}", "12", Style::Number},
      {"yaml", "name: x # note", "# note", Style::Comment},
      {"yaml", "name: x # note", "name", Style::Property},
      {"python", "def f():\n    return None", "def", Style::Keyword},
      {"python", "x = \"\"\"one\ntwo\"\"\"", "two", Style::String},  // a node over two lines
      {"bash", "echo \"hi\" # c", "# c", Style::Comment},
      {"javascript", "const X_Y = 1;", "const", Style::Keyword},
      {"javascript", "const X_Y = 1;", "X_Y", Style::Constant},  // a #match? predicate
      {"javascript", "const xy = 1;", "xy", std::nullopt},
      {"markdown", "# Title\n\ntext", "Title", Style::Heading},
      {"sql", "SELECT 1;", "SELECT", Style::Keyword},
      {"xml", "<a href=\"x\">&amp;</a>", "href", Style::Property},
      {"xml", "<a href=\"x\">&amp;</a>", "&amp;", Style::Constant},
      {"xml", "<a href=\"x\">&amp;</a>", "a", Style::Tag},
      {"properties", "url=${HOST}\npw=${vault::db}", "HOST", Style::Constant},
      {"properties", "url=${HOST}\npw=${vault::db}", "vault", Style::Function},
      {"properties", "url=${HOST}\npw=${vault::db}", "url", Style::Property},
      {"nginx", "worker_processes 4;\n# tuned", "# tuned", Style::Comment},
      {"nginx", "server {\n  listen 80;\n  location / {}\n}", "listen", Style::Attribute},
      {"nginx", "server {\n  listen 80;\n  location / {}\n}", "location", Style::Keyword},
      {"ini", "[Unit]\nA=b", "Unit", Style::Type},
      {"diff", "-a\n+b", "+b", Style::Inserted},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + std::string(c.needle));
    const Language* language = find_language(c.language);
    ASSERT_NE(language, nullptr);
    Highlighter highlighter(language);
    highlighter.set_text(u16(c.text));
    EXPECT_EQ(style_of(highlighter, c.needle), c.style);
  }
}

// Positions count in the text as the earlier edits of the same list left it, not in the starting
// text.
struct Edit {
  std::size_t position, removed;
  std::string_view inserted;
};

// After each edit, the incremental tree styles every line as a fresh parse does, and every
// line that the returned ranges leave out keeps the styles it had.
void check_edits(std::string_view language_name, std::string_view text, std::initializer_list<Edit> edits) {
  const Language* language = find_language(language_name);
  ASSERT_NE(language, nullptr);
  Highlighter highlighter(language);
  highlighter.set_text(u16(text));
  std::vector<Spans> before = all_spans(highlighter);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(std::string(edit.inserted) + " at " + std::to_string(edit.position));
    // A copy, since text() returns a reference to the string that edit is about to change.
    const std::u16string old_text = highlighter.text();
    const auto changed = highlighter.edit(edit.position, edit.removed, u16(edit.inserted));
    Highlighter fresh(language);
    fresh.set_text(highlighter.text());
    const std::vector<Spans> after = all_spans(highlighter);
    EXPECT_EQ(after, all_spans(fresh));

    const auto old_lines = lines_of(old_text);
    const auto new_lines = lines_of(highlighter.text());
    // Lines gained, or lost when negative. Signed, because an edit may remove more line breaks
    // than it inserts.
    const std::ptrdiff_t shift =
        static_cast<std::ptrdiff_t>(new_lines.size()) - static_cast<std::ptrdiff_t>(old_lines.size());
    for (std::size_t n = 0; n < new_lines.size(); ++n) {
      const LineRange line = new_lines[n];
      bool touched = false;
      // Both ends count as touching, so an empty range, or one that stops exactly where the line
      // begins, still excuses the line from the comparison below.
      for (const TextRange& range : changed)
        touched |= range.begin <= line.begin + line.length && range.end >= line.begin;
      if (touched) continue;
      // Untouched lines lie wholly before or wholly after the edit.
      const std::size_t old_index =
          line.begin < edit.position ? n : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n) - shift);
      ASSERT_LT(old_index, before.size());
      EXPECT_EQ(after[n], before[old_index]) << "line " << n << " changed outside the reported ranges";
    }
    before = after;
  }
}

// Each list works on one running text. In the JSON one a quote goes in at 7, right after "a", and
// comes out again; then "[\n" moves everything by 2, so that {14, 3} takes away the two spaces and
// the opening quote before b and leaves two line breaks there.
TEST(Highlighter, IncrementalEditsMatchAFreshParseAndReportWhatChanged) {
  // An opened quote turns the lines after it into string; closing it turns them back.
  check_edits("json", "{\n  \"a\": 1,\n  \"b\": [true, null],\n  \"c\": \"x\"\n}",
              {{7, 0, "\""}, {7, 1, ""}, {0, 0, "[\n"}, {14, 3, "\n\n"}});
  check_edits("python", "def f(x):\n    return x\n\nclass A:\n    pass\n",
              {{0, 0, "\"\"\"\n"}, {0, 4, ""}, {10, 0, "é😀"}, {24, 0, "# note\n"}});
  // The # at 5 comments out the key b and leaves its list without a parent; the next edit adds an
  // item to that list, and the last removes the whole first line.
  check_edits("yaml", "a: 1\nb:\n  - x\n  - y\nc: |\n  text\n", {{5, 0, "#"}, {8, 0, "\n  - z"}, {0, 5, ""}});
  // ini has no grammar, so this checks that a line language keeps the same promises about edits as
  // a parsed one.
  check_edits("ini", "[a]\nk=v\n; c\n", {{4, 0, "; "}, {0, 4, ""}});
}

TEST(Highlighter, AYamlFileOfManyLinesParsesWithoutError) {
  // Past 32,767 lines a scanner that counts rows in 16 bits loses its place.
  std::string yaml;
  // Two lines for each key make 40,000 lines, well past the 16-bit limit.
  for (int i = 0; i < 20'000; ++i) yaml += "k" + std::to_string(i) + ":\n  a: 1\n";
  const Language* language = find_language("yaml");
  TSParser* parser = ts_parser_new();
  ASSERT_TRUE(ts_parser_set_language(parser, language->grammar));
  TSTree* tree = ts_parser_parse_string(parser, nullptr, yaml.data(), static_cast<std::uint32_t>(yaml.size()));
  // The flag on the root covers the whole tree, so one misread line anywhere fails the test.
  EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(tree)));
  ts_tree_delete(tree);
  ts_parser_delete(parser);
}

TEST(Highlighter, ALineOverTheLimitIsPlainAndParsesNothing) {
  const Language* json = find_language("json");
  Highlighter highlighter(json);
  std::string line = "[";
  while (line.size() < kLongestHighlightedLine) line += "1,";
  // Cuts the line to one code unit over the limit; further down the same line at exactly the limit
  // must be styled, which pins the comparison as "longer than".
  line.resize(kLongestHighlightedLine + 1);
  highlighter.set_text(u16(line));
  EXPECT_TRUE(highlighter.line_spans(0, line.size()).empty());
  // The length must be tested before a tree is asked for, or the long line would still cost a
  // parse.
  EXPECT_FALSE(testing::parsed(highlighter));

  line.resize(kLongestHighlightedLine);
  highlighter.set_text(u16(line));
  EXPECT_FALSE(highlighter.line_spans(0, line.size()).empty());
  EXPECT_TRUE(testing::parsed(highlighter));
}

TEST(Highlighter, EditsBeforeTheFirstParseAndWithoutALanguage) {
  Highlighter plain(nullptr);
  plain.set_text(u"abc");
  // The range is in the new text: "XY" stands at [1, 3) of "aXYc", though only one unit was
  // removed.
  EXPECT_EQ(plain.edit(1, 1, u"XY"), (std::vector<TextRange>{{1, 3}}));
  EXPECT_EQ(plain.text(), u"aXYc");
  EXPECT_TRUE(plain.line_spans(0, 4).empty());
  // Out-of-range edits are clamped, not undefined.
  plain.edit(99, 5, u"!");
  EXPECT_EQ(plain.text(), u"aXYc!");

  Highlighter json(find_language("json"));
  json.set_text(u"[1]");
  json.edit(1, 1, u"\"s\"");
  // An edit with no tree in hand changes the text only; the first parse waits for line_spans,
  // which then sees ["s"] with its string at 1, 3 units long.
  EXPECT_FALSE(testing::parsed(json));
  EXPECT_EQ(json.line_spans(0, json.text().size()), (Spans{{1, 3, Style::String}}));
}

}  // namespace
}  // namespace korvane::syntax

namespace korvane::syntax {
namespace {

// Waits for the worker's calls and takes each tree until none is being parsed.
struct Notified {
  // Guards calls, which the worker's thread writes and the test's thread reads.
  std::mutex mutex;
  std::condition_variable ready;
  int calls = 0;
  // The function holds a pointer to this object, which must therefore still stand whenever a
  // worker calls it.
  std::function<void()> callback() {
    return [this] {
      const std::lock_guard lock(mutex);
      ++calls;
      ready.notify_all();
    };
  }
  std::vector<TextRange> settle(Highlighter& highlighter) {
    std::vector<TextRange> taken;
    // Starts at 0 in each settle while calls keeps its count, so a second settle passes its first
    // wait at once; the loop ends by testing::parsing and not by the number of calls.
    int seen = 0;
    while (testing::parsing(highlighter)) {
      std::unique_lock lock(mutex);
      // Waiting on the count and not on the bare signal means that a call made before the wait is
      // not missed. The time limit makes a lost call a failure instead of a hang.
      EXPECT_TRUE(ready.wait_for(lock, std::chrono::seconds(60), [&] { return calls > seen; }));
      seen = calls;
      // Released first, so that a worker's callback need not wait while take_parsed runs.
      lock.unlock();
      const auto ranges = highlighter.take_parsed();
      taken.insert(taken.end(), ranges.begin(), ranges.end());
    }
    return taken;
  }
};

// About 709,000 code units, which the tests below rely on being treated as large. With the empty
// last one, lines_of gives 30,001 lines.
std::u16string large_yaml() {
  std::string yaml;
  for (int i = 0; i < 30'000; ++i) yaml += "key" + std::to_string(i) + ": value  # note\n";
  return u16(yaml);
}

TEST(Highlighter, ALargeTextParsesOnAWorkerWhileEditsGoOn) {
  const Language* yaml = find_language("yaml");
  ParseThreads threads;
  Notified notified;
  Highlighter highlighter(yaml, threads.workers(), notified.callback());
  highlighter.set_text(large_yaml());
  const auto lines = lines_of(highlighter.text());

  // Until the worker's tree comes, a line is styled from a parse of the stretch around it.
  const Spans middle = highlighter.line_spans(lines[20'000].begin, lines[20'000].length);
  EXPECT_FALSE(middle.empty());
  EXPECT_TRUE(testing::parsing(highlighter));
  EXPECT_FALSE(testing::parsed(highlighter));

  // Edits made while it parses reach the tree it hands over.
  highlighter.edit(0, 0, u"# head\n");
  highlighter.edit(lines[100].begin + 7, 0, u"\"");
  const auto ranges = notified.settle(highlighter);
  ASSERT_TRUE(testing::parsed(highlighter));
  EXPECT_FALSE(ranges.empty());

  Notified fresh_notified;
  Highlighter fresh(yaml, threads.workers(), fresh_notified.callback());
  fresh.set_text(highlighter.text());
  // The spans are not used: asking for a line is what starts the parse that settle waits for.
  fresh.line_spans(0, 1);
  fresh_notified.settle(fresh);
  const auto now = lines_of(highlighter.text());
  for (std::size_t n : {0u, 1u, 2u, 100u, 101u, 102u, 20'001u, 30'000u}) {
    EXPECT_EQ(highlighter.line_spans(now[n].begin, now[n].length), fresh.line_spans(now[n].begin, now[n].length))
        << "line " << n;
  }

  // An edit to the finished tree parses again on the worker and says what it changed.
  highlighter.edit(now[1].begin, 0, u"#");
  EXPECT_TRUE(testing::parsing(highlighter));
  const auto after = notified.settle(highlighter);
  ASSERT_FALSE(after.empty());
  EXPECT_LE(after.front().begin, now[1].begin);
  // now was taken before the # went in, hence length + 1: the 19 units of the key0 line and the #
  // form one comment of 20.
  EXPECT_EQ(highlighter.line_spans(now[1].begin, now[1].length + 1),
            (Spans{{0, static_cast<std::uint32_t>(now[1].length + 1), Style::Comment}}));
}

TEST(Highlighter, GoingAwayOrANewTextWhileAWorkerParses) {
  const Language* yaml = find_language("yaml");
  ParseThreads threads;
  Notified notified;
  {
    Highlighter gone(yaml, threads.workers(), notified.callback());
    gone.set_text(large_yaml());
    gone.line_spans(0, 10);
    EXPECT_TRUE(testing::parsing(gone));
  }  // the worker's result finds no one and is dropped
  Highlighter highlighter(yaml, threads.workers(), notified.callback());
  highlighter.set_text(large_yaml());
  highlighter.line_spans(0, 10);
  std::u16string other = large_yaml();
  // Only the new text has this key, so its style below shows that the tree belongs to the new
  // text.
  other.insert(0, u"first: 1\n");
  highlighter.set_text(other);
  notified.settle(highlighter);
  ASSERT_TRUE(testing::parsed(highlighter)) << "the tree of the old text is dropped and the new one parsed";
  EXPECT_EQ(style_of(highlighter, "first"), Style::Property);
}

TEST(Highlighter, ItsThreadsGoAfterTheParseQueuedAndLinesStayStyled) {
  const Language* yaml = find_language("yaml");
  Notified notified;
  // Optional, so that the threads can be ended while the highlighter lives on.
  std::optional<ParseThreads> threads(std::in_place);
  Highlighter highlighter(yaml, threads->workers(), notified.callback());
  highlighter.set_text(large_yaml());
  highlighter.line_spans(0, 10);
  ASSERT_TRUE(testing::parsing(highlighter));
  // Must return only after the queued parse has run, so its one call is already counted below and
  // its tree waits to be taken.
  threads.reset();
  {
    const std::lock_guard lock(notified.mutex);
    EXPECT_EQ(notified.calls, 1) << "no parse may run on past the threads' owner";
  }
  EXPECT_FALSE(highlighter.take_parsed().empty());
  ASSERT_TRUE(testing::parsed(highlighter));

  // Kept past its threads, it takes edits and styles lines from the tree in hand.
  highlighter.edit(0, 0, u"first: 1\n");
  const auto lines = lines_of(highlighter.text());
  EXPECT_FALSE(highlighter.line_spans(lines[20'000].begin, lines[20'000].length).empty());
}

// The same text that goes to a worker above is parsed inside line_spans here, so the tree stands
// as soon as the call returns.
TEST(Highlighter, WithoutWorkersALargeTextParsesWhereAskedFor) {
  Highlighter highlighter(find_language("yaml"));
  highlighter.set_text(large_yaml());
  EXPECT_FALSE(highlighter.line_spans(0, 10).empty());
  EXPECT_FALSE(testing::parsing(highlighter));
  EXPECT_TRUE(testing::parsed(highlighter));
}

}  // namespace
}  // namespace korvane::syntax
