/*
 * Tests the assistant chat's model with no window. Row tests fill a TerminalChat with stored
 * messages and live state, call build_chat_rows and compare the rows, often flattened to text
 * lines by describe. Session tests use Wired, which stands in for a session's thread: its post
 * puts events on the shared queue and drains them into the chat in one step. Others call the text,
 * piece-cutting and rule functions directly. A tool call's id is the thread through it all: it
 * joins the call in a message, its stored result and its live entry in chat.calls.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <string_view>
#include <limits>
#include <string>
#include <vector>

#include "assistant/chat.h"
#include "assistant/rows.h"
#include "assistant/texts.h"
#include "base/channel.h"
#include "base/unicode.h"
#include "i18n/lookup.h"
#include "testsupport/process.h"
#include "testsupport/comma_locale.h"
#include "testsupport/temp_dir.h"

namespace korvane::assistant {
namespace {

// The expected texts below are written out in English, so each test starts from the English
// locale. A test may switch the locale and leave it so, because the next SetUp sets it back.
class Chats : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

// Other fields keep their defaults, so no usage is set; answer() below adds it. The seq matters
// beyond order, because row ids are made from it: an answer with seq 4 becomes "assistant-text-4".
ConversationMessage message(std::int64_t seq, MessageRole role, std::vector<Part> parts) {
  ConversationMessage m;
  m.seq = seq;
  m.role = role;
  m.parts = std::move(parts);
  return m;
}

// The id must match the call_id of a result and the key in chat.calls for the row to find its
// output and its live state.
part::ToolCall tool_call(std::string id, std::string name, Json input) {
  return {.id = std::move(id), .provider_id = {}, .name = std::move(name), .input = std::move(input)};
}

// Goes into a ToolResults message after the one with the call. The text is joined to the call's
// row and makes no row of its own.
part::ToolResult result(std::string id, CallStatus status, std::string output) {
  return {.call_id = std::move(id), .status = status, .output = std::move(output)};
}

// The rows' kinds and texts as one line each, for tables that read like the list.
std::vector<std::string> describe(const std::vector<ChatRow>& rows) {
  // Each row adds at most one line, in list order. A row kind without a branch below adds none, so
  // a new kind needs its own branch before these tables can notice it.
  std::vector<std::string> out;
  for (const auto& r : rows) {
    std::visit(
        [&](const auto& v) {
          using R = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<R, row::User>) out.push_back("user " + v.element_id + ": " + v.text);
          if constexpr (std::is_same_v<R, row::Assistant>) out.push_back("answer " + v.element_id + ": " + v.text);
          // The progress is printed as its catalog key, not as translated text. A missing detail
          // prints "(none)", while an empty one would print nothing after the bar, so the two stay
          // apart in a comparison.
          if constexpr (std::is_same_v<R, row::Call>)
            out.push_back("call " + v.call.id + " [" + std::string(call_progress_key(v.call.status)) +
                          "]: " + v.call.title + " | " + v.call.detail.value_or("(none)"));
          if constexpr (std::is_same_v<R, row::Notice>) out.push_back("notice: " + v.text);
          if constexpr (std::is_same_v<R, row::Streaming>) out.push_back("streaming: " + v.text);
          if constexpr (std::is_same_v<R, row::Thinking>) out.push_back("thinking");
          // Status rows share one type, so the prefix is what tells a failure from a harmless end
          // in the expected lines.
          if constexpr (std::is_same_v<R, row::Status>)
            out.push_back(std::string(v.is_error ? "error: " : "status: ") + v.text);
          if constexpr (std::is_same_v<R, row::Continue>) out.push_back("continue");
        },
        r);
  }
  return out;
}

TEST_F(Chats, TokenCountsAreCompact) {
  // The unit is chosen before rounding: 12345 gives 12.3K, and 999999 is still below a million, so
  // 999.999 rounds up to 1000.0K and does not turn into 1.0M. Below 1000 the number has no
  // decimal.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},         {999, "999"},        {1000, "1.0K"},    {1500, "1.5K"},
      {12345, "12.3K"}, {999999, "1000.0K"}, {1000000, "1.0M"}, {3400000, "3.4M"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(format_token_count(n), text) << n;
  // The largest value is about 18.4 million million M, with fourteen digits before the point.
  // Checking the suffix and the length shows that nothing overflowed or was cut off, without
  // fixing the last digits.
  const std::string largest = format_token_count(std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(largest.ends_with("M") && largest.size() > 10) << largest;
}

// Under a locale that writes a decimal comma the figure keeps its point.
TEST_F(Chats, TokenCountsHaveAPointWhateverTheNumericLocale) {
  // Needs a locale the machine may be unable to build, so the test is skipped with the reason
  // instead of failing.
  testsupport::CommaLocale german;
  if (!german.made()) GTEST_SKIP() << "no German locale source: " << german.why_not();
  ASSERT_TRUE(german.in_force());
  // Shows first that printf really writes a comma here. Without this the checks below would pass
  // under a plain locale and prove nothing.
  char comma[16];
  std::snprintf(comma, sizeof comma, "%.1f", 1.5);
  EXPECT_STREQ(comma, "1,5") << "the locale is in force";
  EXPECT_EQ(format_token_count(1500), "1.5K");
  EXPECT_EQ(format_token_count(3400000), "3.4M");
  // The numeric locale belongs to the whole process, so it goes back to "C" for the tests that
  // follow.
  std::setlocale(LC_NUMERIC, "C");
}

// The name is printed when a case fails, items are the stored messages, and rows are the lines
// describe should give for them.
struct RowCase {
  const char* name;
  std::vector<ConversationMessage> items;
  std::vector<std::string> rows;
};

// The chats here have no live calls, so a call's state comes from its result alone: Ok reads as
// done, Error as failed, and a call with no result as cancelled. Call e has two results, Denied
// and then Ok, and the later one decides.
TEST_F(Chats, MessagesBecomeRowsWithTheirCallsAndResults) {
  // In the quoting case the folder /tmp/it's becomes '/tmp/it'\''s': the quote is closed, an
  // escaped quote added and the quote opened again. For read_terminal a count of 7 is kept, while
  // -5 and 2.5 fall back to 200, as does a missing count.
  const std::vector<RowCase> cases{
      {"a blank user message still shows; a blank answer gives only its calls and notices",
       {message(0, MessageRole::User, {part::Text{"  "}}),
        message(
            1, MessageRole::Assistant,
            {part::Text{" \n"}, tool_call("c1", "read_terminal", Json::object()), part::Notice{NoticeKind::Trimmed}})},
       {"user assistant-user-0:   ", "call c1 [assistant.call.cancelled]: Read the terminal’s last 200 lines | (none)",
        "notice: Older tool output is no longer sent, to save room."}},
      {"texts join before the calls, whatever their order",
       {message(4, MessageRole::Assistant,
                {part::Text{"one"}, tool_call("c1", "run_command", {{"command", "ls"}}), part::Text{"two"}}),
        message(5, MessageRole::ToolResults, {result("c1", CallStatus::Ok, "a b")})},
       {"answer assistant-text-4: one\ntwo", "call c1 [assistant.call.done]: ls | $ ls\na b"}},
      {"a folder is quoted into the command line; an empty output adds no line",
       {message(0, MessageRole::Assistant,
                {tool_call("c1", "run_command", {{"command", "ls -la"}, {"cwd", "/tmp/it's"}})}),
        message(1, MessageRole::ToolResults, {result("c1", CallStatus::Error, "")})},
       {"call c1 [assistant.call.failed]: ls -la | $ cd -- '/tmp/it'\\''s' && ls -la"}},
      {"odd line counts read as 200; a path that is no string leaves the tool's name and the output",
       {message(0, MessageRole::Assistant,
                {tool_call("a", "read_terminal", {{"lines", -5}}), tool_call("b", "read_terminal", {{"lines", 2.5}}),
                 tool_call("c", "read_terminal", {{"lines", 7}}), tool_call("d", "read_file", {{"path", 3}}),
                 tool_call("e", "read_file", {{"path", "/etc/hosts"}}), tool_call("f", "mystery", Json::object())}),
        message(1, MessageRole::ToolResults,
                {result("d", CallStatus::Ok, "out"), result("e", CallStatus::Denied, ""),
                 result("e", CallStatus::Ok, "127.0.0.1")})},
       {"call a [assistant.call.cancelled]: Read the terminal’s last 200 lines | (none)",
        "call b [assistant.call.cancelled]: Read the terminal’s last 200 lines | (none)",
        "call c [assistant.call.cancelled]: Read the terminal’s last 7 lines | (none)",
        "call d [assistant.call.done]: read_file | out",
        "call e [assistant.call.done]: Read /etc/hosts | /etc/hosts\n127.0.0.1",
        "call f [assistant.call.cancelled]: mystery | (none)"}},
  };
  // A fresh chat for each case keeps busy, streaming and notice at their defaults, so no tail rows
  // mix with those of the messages.
  for (const auto& c : cases) {
    TerminalChat chat;
    chat.items = c.items;
    EXPECT_EQ(describe(build_chat_rows(chat)), c.rows) << c.name;
  }
}

// The table fills these fields by position, so a new field belongs at the end or each case must be
// changed with it.
struct TailCase {
  const char* name;
  bool busy = false;
  std::string streaming;
  std::optional<ChatNotice> notice;
  // Adds a live call that is asking but has no message, so it makes no call row and its effect on
  // the thinking mark shows by itself.
  bool asking_call = false;
  // Sets a request that is not yet among the stored messages; it is drawn as a user row with the
  // fixed id "assistant-user-pending".
  bool pending = false;
  std::vector<std::string> rows;
};

// The expected lines also fix the order of the tail: the pending request, then streamed text or
// the thinking mark, then the status, then the offer to continue. A retry therefore keeps the
// thinking mark above its status.
TEST_F(Chats, TheTailShowsWhatTheChatIsDoing) {
  const std::vector<TailCase> cases{
      {"busy without text thinks", true, "", {}, false, false, {"thinking"}},
      {"a waiting call hides the thinking mark", true, "", {}, true, false, {}},
      {"streamed text replaces it", true, "par", {}, true, false, {"streaming: par"}},
      {"a pending request shows as the user's",
       true,
       "",
       {},
       false,
       true,
       {"user assistant-user-pending: hello", "thinking"}},
      {"a retry is no error", true, "", notice::Retrying{2, 4}, false, false, {"thinking", "status: Retrying (2/4)…"}},
      {"a failure is", false, "", notice::Failure{"broken"}, false, false, {"error: broken"}},
      {"the step limit offers to continue",
       false,
       "",
       notice::Ended{TurnEnd::StepLimit},
       false,
       false,
       {"status: This turn has taken many steps. Continue?", "continue"}},
      {"so does the length limit",
       false,
       "",
       notice::Ended{TurnEnd::MaxTokens},
       false,
       false,
       {"status: The answer reached its length limit. You can let it continue.", "continue"}},
      {"a stop does not", false, "", notice::Ended{TurnEnd::Stopped}, false, false, {"status: Stopped."}},
      {"an ordinary end shows nothing", false, "", notice::Ended{TurnEnd::None}, false, false, {}},
  };
  for (const auto& c : cases) {
    TerminalChat chat;
    chat.busy = c.busy;
    chat.streaming = c.streaming;
    chat.notice = c.notice;
    // Indexing creates the entry "x" with defaults, and only its status is set.
    if (c.asking_call) chat.calls["x"].status = CallProgress::Asking;
    if (c.pending) chat.pending = UserRequest{.text = "hello"};
    EXPECT_EQ(describe(build_chat_rows(chat)), c.rows) << c.name;
  }
}

// A stopped or refused turn is saved with its notice: the tail does not repeat it, while
// an end that is not saved that way still shows.
TEST_F(Chats, AnEndSavedAsANoticeIsSaidOnce) {
  // The parts are those of the last assistant message, and end is what the live notice says about
  // the same turn. The two must agree in kind for the tail to keep quiet.
  struct Case {
    const char* name;
    std::vector<Part> last_parts;
    TurnEnd end;
    std::vector<std::string> rows;
  };
  // A saved notice alone is not enough: Trimmed with a Stopped end shows both lines, while Stopped
  // with Stopped shows one. Where the wording is not the point, the expected line is looked up in
  // the catalog.
  const std::vector<Case> cases{
      {"stopped, saved",
       {part::Text{"half"}, part::Notice{NoticeKind::Stopped}},
       TurnEnd::Stopped,
       {"answer assistant-text-1: half", "notice: Stopped."}},
      {"refused, saved",
       {part::Notice{NoticeKind::Refused}},
       TurnEnd::Refused,
       {"notice: " + assistant_text("assistant.turn.refused")}},
      {"stopped before anything was saved",
       {part::Text{"all"}},
       TurnEnd::Stopped,
       {"answer assistant-text-1: all", "status: Stopped."}},
      {"too long, saved",
       {part::Text{"much"}, part::Notice{NoticeKind::TooLong}},
       TurnEnd::TooLong,
       {"answer assistant-text-1: much", "notice: The answer passed 4 MiB and was cut off here."}},
      {"another kind of notice",
       {part::Notice{NoticeKind::Trimmed}},
       TurnEnd::Stopped,
       {"notice: " + assistant_text("assistant.turn.trimmed"), "status: Stopped."}},
  };
  for (const auto& c : cases) {
    TerminalChat chat;
    // The answer has seq 1, which gives the "assistant-text-1" in the expected rows.
    chat.items = {message(0, MessageRole::User, {part::Text{"go"}}), message(1, MessageRole::Assistant, c.last_parts)};
    chat.notice = notice::Ended{c.end};
    auto rows = describe(build_chat_rows(chat));
    // Drops the row of the user's "go", which is the same in all cases, so the tables list just
    // what follows it.
    rows.erase(rows.begin());
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

// A long answer in Markdown: a paragraph, a list and a code block, again and again, and
// one code block far longer than a piece.
std::string long_answer() {
  // The result is a bit over 40 KiB of small parts and then one code block of about 34 KB. The
  // blank line inside each sh block is there to tempt the cutter: a cut at it would add fence
  // lines that the size check of the test does not allow for.
  std::string text;
  for (int i = 0; text.size() < 40 * 1024; ++i)
    text += "## Part " + std::to_string(i) + "\n\nSome words.\n\n- one\n- two\n\n```sh\nls\n\necho\n```\n\n";
  // A fence of four tildes with its own language differs from the sh blocks, so the test can tell
  // a cut in this block by the lines around it.
  text += "~~~~python\n";
  for (int i = 0; i < 3000; ++i) text += "print(" + std::to_string(i) + ")\n";
  text += "~~~~\n\nThe end.";
  return text;
}

TEST_F(Chats, ATableOrParagraphOfSeveralKilobytesStaysInOnePiece) {
  // A cut at a line end would leave the table's later rows without their header, and
  // split the paragraph in two.
  std::string table = "| name | size |\n|---|---|\n";
  while (table.size() < 3 * kPieceBytes) table += "| file-" + std::to_string(table.size()) + " | 42 |\n";
  // No blank line stands between these lines, so Markdown reads them as one paragraph, though it
  // has many line ends to cut at.
  std::string paragraph;
  while (paragraph.size() < 3 * kPieceBytes) paragraph += "one line of a paragraph\n";
  // Both blocks are at least three times kPieceBytes long, so cutting by that size alone would
  // split them.
  for (const std::string& block : {table, paragraph}) {
    const std::string text = "Intro.\n\n" + block + "\nThe end.";
    const auto pieces = answer_pieces(text);
    // Looks for one piece that holds the block from its first byte to its last; where the text
    // around it is cut does not matter.
    const bool whole = std::ranges::any_of(pieces, [&](const AnswerPiece& p) { return p.text.contains(block); });
    EXPECT_TRUE(whole) << block.substr(0, 20);
  }
}

// Checks four things in turn: the size and ends of the pieces, that they add up to the text, that
// a growing text keeps its earlier cuts, and the rows made of the pieces.
TEST_F(Chats, ALongAnswerIsCutIntoPiecesThatStayAsTheyGrow) {
  const std::string text = long_answer();
  const auto pieces = answer_pieces(text);
  ASSERT_GT(pieces.size(), 4u);
  std::string joined;
  for (const auto& p : pieces) {
    // A piece from the middle of the code block begins with the fence opened again and ends with
    // it closed: "~~~~python\n" is 11 bytes and "~~~~\n" is 5, so 16 are added and 32 leaves room.
    EXPECT_LE(p.text.size(), kMaxPieceBytes + 32) << "a cut fence adds its two lines";
    EXPECT_FALSE(p.starts_inside_line || p.ends_inside_line) << "cut at line ends";
    joined += p.text;
  }
  // Only the code block cut short gains lines: its fence, closed and opened again.
  std::size_t cuts_in_code = 0;
  // A cut inside the code shows on both sides: the piece closes the fence and the next one opens
  // it with the same marks and language. The block's own end is not counted, since no such opening
  // follows it.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
    if (pieces[i].text.ends_with("~~~~\n") && pieces[i + 1].text.starts_with("~~~~python\n")) ++cuts_in_code;
  EXPECT_GT(cuts_in_code, 0u);
  // Each cut in the code adds 16 bytes and the other cuts add none. Lost text, doubled text or a
  // cut inside an sh block would break the sum.
  EXPECT_EQ(joined.size(), text.size() + cuts_in_code * std::string("~~~~\n~~~~python\n").size());
  // Outside the code a piece must end after a blank line, where one Markdown block is over. The
  // last piece is left out because the text ends without a line break.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (!pieces[i].text.ends_with("~~~~\n")) {
      EXPECT_TRUE(pieces[i].text.ends_with("\n\n")) << i;
    }
  }

  // Every prefix cuts where the whole text does; only its last piece is shorter.
  for (std::size_t n = 1; n < text.size(); n += 997) {
    // Steps of 997 bytes make the prefixes end in all sorts of places, in the middle of a line or
    // a fence as well, as text does while it streams in.
    const auto grown = answer_pieces(std::string_view(text).substr(0, n));
    // Must hold before the lines below, which use the prefix's piece numbers as indexes into the
    // full list.
    ASSERT_LE(grown.size(), pieces.size());
    for (std::size_t i = 0; i + 1 < grown.size(); ++i) ASSERT_EQ(grown[i].text, pieces[i].text) << n;
    // The last piece is still open, so it need only be the beginning of the piece it will grow
    // into.
    EXPECT_TRUE(pieces[grown.size() - 1].text.starts_with(grown.back().text)) << n;
  }

  // The rows: the first piece keeps the message's id and the whole text to copy.
  TerminalChat chat;
  // With seq 3 the first row is "assistant-text-3" and the next "assistant-text-3-1". The first id
  // has no number added, so it is the same whether the answer is cut or not.
  chat.items = {message(3, MessageRole::Assistant, {part::Text{text}})};
  const auto rows = build_chat_rows(chat);
  ASSERT_EQ(rows.size(), pieces.size());
  const auto& first = std::get<row::Assistant>(rows.front());
  EXPECT_EQ(first.element_id, "assistant-text-3");
  ASSERT_TRUE(first.whole);
  EXPECT_EQ(*first.whole, text);
  EXPECT_EQ(std::get<row::Assistant>(rows[1]).element_id, "assistant-text-3-1");
  // Later pieces carry no copy of the whole text; it would otherwise be held once for each row.
  EXPECT_FALSE(std::get<row::Assistant>(rows[1]).whole);
}

// Adds whole units, so no character is split and the result may pass the asked size by less than
// one unit: "The disk is full. " has 18 bytes, and 2778 of them make 50004. An empty unit would
// loop forever.
std::string repeated(std::string_view unit, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += unit;
  return text;
}

// Answers with no line break to cut at: where each cut falls, and that the pieces put
// together give the text back (but for the fence lines a cut inside code adds).
TEST_F(Chats, ALongLineIsCutWhereTheTextStillReadsTheSame) {
  // The expected end also tells the loop which cases are code: one that ends by closing a fence
  // has added lines to take off before the pieces are joined.
  struct Case {
    const char* what;
    std::string text;
    std::string piece_ends;   // how every piece but the last ends
    std::string next_starts;  // how every piece but the first starts
    bool cut = true;
  };
  // A span that starts just past a piece's least size and ends past a line's greatest.
  const std::string spaced_span = repeated("x ", kPieceBytes + 8) + "`" + repeated("a ", kLinePieceBytes / 2) + "` " +
                                  repeated("y ", 5 * kMaxPieceBytes);
  // The cases show the order of choice: the end of a sentence before a mere space, a space before
  // the middle of a word. Even there a cut keeps characters whole: "e" with its accent is 3 bytes
  // and must not lose the accent to the next piece. A line that opens a fence stays whole, since
  // its rest would read as ordinary text once parted from the marks.
  const Case cases[] = {
      {"sentences", repeated("The disk is full. ", 50'000), ". ", "The"},
      {"words", repeated("word ", 50'000), " ", "word"},
      {"one long word", repeated("a", 50'000), "a", "a"},
      {"a long code line", "```sh\n" + repeated("echo 1; ", 50'000), "\n```\n", "```sh\n"},
      {"a long code line without spaces", "```sh\n" + repeated("echo1;", 50'000), ";\n```\n", "```sh\necho1;"},
      {"a long code line in Greek", "```sh\n" + repeated("αβγ", 50'000), "\n```\n", "```sh\n"},
      {"sentences in Japanese", repeated("ディスクがいっぱいです。", 50'000), "。", "ディ"},
      {"decomposed accents", repeated("e\u0301", 50'000), "\u0301", "e"},
      {"a code span with spaces", spaced_span, "", ""},
      {"a fence's marks", "```" + repeated("x", 50'000), "", "", false},
  };
  for (const auto& c : cases) {
    // The messages below print just the piece's number, so the trace adds which case it belongs
    // to.
    SCOPED_TRACE(c.what);
    const auto pieces = answer_pieces(c.text);
    if (!c.cut) {
      EXPECT_EQ(pieces.size(), 1u);
      continue;
    }
    // More than two pieces means that at least one has a cut on both sides.
    ASSERT_GT(pieces.size(), 2u);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string& piece = pieces[i].text;
      // A line is laid out whole each time it grows: its pieces stay short.
      EXPECT_LE(piece.size(), kLinePieceBytes + 16) << i;
      // A cut by byte count could fall inside a Greek letter of 2 bytes or a Japanese one of 3,
      // and leave both pieces invalid.
      EXPECT_TRUE(base::is_valid_utf8(piece)) << i;
      // Each cut falls inside the one line: every piece shares it with its neighbours.
      EXPECT_EQ(pieces[i].starts_inside_line, i > 0) << i;
      EXPECT_EQ(pieces[i].ends_inside_line, i + 1 < pieces.size()) << i;
      if (i + 1 < pieces.size()) {
        EXPECT_TRUE(piece.ends_with(c.piece_ends)) << i << ": " << piece.substr(piece.size() - 20);
      }
      if (i > 0) {
        EXPECT_TRUE(piece.starts_with(c.next_starts)) << i << ": " << piece.substr(0, 20);
      }
      const bool code = c.piece_ends.ends_with("\n```\n");
      // A code span is never cut: each piece holds whole ones.
      if (!code) {
        // An odd count would mean that a span's opening mark is in one piece and its closing mark
        // in another.
        EXPECT_EQ(std::ranges::count(piece, '`') % 2, 0) << i;
      }
      // Takes the added fence lines off again. After the first piece that is "```sh\n", 6 bytes;
      // before the last it is "\n```\n", 5 bytes, whose first line break was added too because the
      // cut is inside a line. The first piece keeps its opening fence, which belongs to the text.
      std::string own = piece;
      if (i > 0 && code) own = own.substr(std::string("```sh\n").size());
      if (i + 1 < pieces.size() && code) own.resize(own.size() - std::string("\n```\n").size());
      joined += own;
    }
    EXPECT_EQ(joined, c.text);
    // As it streams in, the text is cut at the same places.
    PieceCutter cutter;
    // The cutter is given the whole text so far, not just what is new. Steps of 4093 bytes can end
    // inside a character: in the Japanese case that is 1364 whole characters and one byte of the
    // next, which must not move a cut.
    for (std::size_t n = 0; n < c.text.size(); n += 4093) cutter.read(std::string_view(c.text).substr(0, n));
    // The loop stops short of the full length, so the complete text is read once more.
    cutter.read(c.text);
    // The cutter lists the finished pieces. The last one may still grow and is asked for with
    // open_piece, hence the one added here.
    ASSERT_EQ(cutter.pieces().size() + 1, pieces.size());
    for (std::size_t i = 0; i < cutter.pieces().size(); ++i) {
      EXPECT_EQ(cutter.pieces()[i].text, pieces[i].text) << i;
      EXPECT_EQ(cutter.pieces()[i].starts_inside_line, pieces[i].starts_inside_line) << i;
    }
    EXPECT_TRUE(cutter.open_piece(c.text).starts_inside_line);
  }
}

// The rows come from the message's calls and take their live state from chat.calls under the same
// id. What the button says depends on the always value together with the kinds found by
// judge_call.
TEST_F(Chats, ARunAlwaysOfferFollowsTheCommandsKinds) {
  TerminalChat chat;
  chat.items = {message(0, MessageRole::Assistant,
                        {tool_call("a", "run_command", {{"command", "git status | grep -n x"}}),
                         tool_call("b", "run_command", {{"command", "cd /tmp"}}),
                         tool_call("c", "read_file", {{"path", "/etc/os-release"}}),
                         tool_call("d", "run_command", {{"command", "rm -rf /"}})})};
  const auto run = [](std::string command) { return judge_call(call::RunCommand{.command = std::move(command)}); };
  // This pipeline has the kinds git and grep, so the label speaks of similar commands and the tip
  // names both. The cd command below gives no kinds to name, so its label speaks of this command
  // and has no tip.
  chat.calls["a"] = {.always = always::Command{"git status | grep -n x"},
                     .call = run("git status | grep -n x"),
                     .status = CallProgress::Asking};
  chat.calls["b"] = {.always = always::Command{"cd /tmp"}, .call = run("cd /tmp"), .status = CallProgress::Asking};
  // A running call keeps its label but no longer asks, which the combined check on call(2) tells
  // apart.
  chat.calls["c"] = {.always = always::File{"/etc/os-release"},
                     .call = judge_call(call::ReadFile{.path = "/etc/os-release"}),
                     .status = CallProgress::Running};
  // With nothing to remember the label is empty, so there is no offer to run such a command
  // without asking.
  chat.calls["d"] = {.always = always::None{}, .call = run("rm -rf /"), .status = CallProgress::Asking};
  // The opened cards are kept by call id, apart from the calls themselves.
  chat.expanded = {"c"};
  const auto rows = build_chat_rows(chat);
  ASSERT_EQ(rows.size(), 4u);
  // Rows follow the order of the calls in the message, so 0 to 3 are a to d. The lambda returns a
  // copy of the row's call.
  const auto call = [&](int i) { return std::get<row::Call>(rows[i]).call; };
  EXPECT_EQ(call(0).always_label, "Run and don’t ask again here about similar commands");
  EXPECT_EQ(call(0).tip, "Later git / grep commands in this conversation run without asking");
  EXPECT_EQ(call(1).always_label, "Run and don’t ask again here about this command");
  EXPECT_FALSE(call(1).tip);
  EXPECT_EQ(call(2).always_label, "Run and don’t ask again here about this file");
  EXPECT_TRUE(call(2).expanded && !call(2).asking && !call(2).is_command);
  EXPECT_EQ(call(3).always_label, "");
  EXPECT_TRUE(call(3).dangerous && call(3).asking && call(3).is_command);
  EXPECT_EQ(call(3).command, "rm -rf /");
}

TEST_F(Chats, FailuresReadAsTheirKindWithTheDetail) {
  // A detail that is absent and one that is empty differ: the timeout has none and gets no
  // brackets, while the rejected key has an empty one and ends in "()".
  const std::pair<TurnFailure, std::string> cases[] = {
      {failure::Provider{{.kind = ProviderErrorKind::Timeout}}, "The model service took too long to answer"},
      {failure::Provider{{.kind = ProviderErrorKind::RateLimited, .detail = "slow down"}},
       "Too many requests. Try again later (slow down)"},
      {failure::Provider{{.kind = ProviderErrorKind::KeyRejected, .detail = ""}},
       "The API key was rejected. Check that it’s right and allowed to use this model ()"},
      {failure::Store{"disk full"}, "Couldn’t save the conversation: disk full"},
      {failure::ConversationGone{}, "This conversation is gone"},
  };
  for (const auto& [f, text] : cases) EXPECT_EQ(failure_text(f), text);
  // The wording changes with the locale, but the detail came from outside and has no translation.
  // The second check makes sure the English sentence is really gone.
  i18n::set_current_locale_value(i18n::Locale::Ja);
  const std::string ja = failure_text(failure::Provider{{.kind = ProviderErrorKind::Timeout, .detail = "x y"}});
  EXPECT_NE(ja.find("x y"), std::string::npos) << "the detail stays as the service sent it: " << ja;
  EXPECT_EQ(ja.find("took too long"), std::string::npos) << ja;
}

// A reopened conversation tells a failed call in the user's language again, as the card did
// while it ran; the stored result keeps the English the model read.
TEST_F(Chats, AReopenedFailureIsToldInTheUsersLanguage) {
  using L = i18n::Locale;
  // Looks a text up in a given language without touching the current locale: the override lasts
  // for this one call, and the text is made before it ends.
  const auto in = [](L locale, std::string_view key, const i18n::Args& args = {}) {
    i18n::ThreadLocaleOverride language(locale);
    return assistant_text(key, args);
  };
  const auto not_connected = [&](L l) { return in(l, "assistant.run.not_connected"); };
  const auto shell = [&](L l) { return in(l, "assistant.run.unsupported_shell", {{"shell", "fish"}}); };
  // The cause is told in the same language first and then put into the outer text, so a correct
  // translation has to work at both levels.
  const auto listing = [&](L l) {
    const std::string cause = in(l, "sftp.worker.not_connected");
    return in(l, "sftp.worker.list_failed", {{"error", cause}});
  };
  // The cause is in no catalog, so the sentence around it is translated and "Connection reset"
  // stays as it is.
  const auto unknown_cause = [&](L l) { return in(l, "sftp.download.failed", {{"error", "Connection reset"}}); };
  struct Case {
    const char* name;
    std::function<std::string(L)> text;  // none: no catalog's text, kept as stored
  };
  const Case cases[] = {
      {"a text of the runs", not_connected},
      {"its value kept", shell},
      {"a cause that is a catalog text is told too", listing},
      {"a cause of no catalog stays as it came", unknown_cause},
      {"a text of no catalog", nullptr},
  };
  for (const L locale : {L::Ja, L::ZhCn, L::En}) {
    i18n::set_current_locale_value(locale);
    for (const auto& c : cases) {
      // What the model was told is in English whatever the user's locale; a case without a text
      // function uses a plain system message.
      const std::string english = c.text ? c.text(L::En) : "Broken pipe";
      // Made by the same function that formats a live result, so the test follows any change in
      // the stored form.
      const std::string stored = format_tool_result(outcome::Failed{english, std::nullopt}).output;
      TerminalChat chat;
      fill_from_store(chat, Conversation{.public_id = "c"},
                      {message(0, MessageRole::Assistant, {tool_call("c1", "run_command", {{"command", "ls"}})}),
                       message(1, MessageRole::ToolResults, {result("c1", CallStatus::Error, stored)})},
                      {});
      const auto rows = build_chat_rows(chat);
      ASSERT_EQ(rows.size(), 1u) << c.name;
      const auto* call = std::get_if<row::Call>(&rows[0]);
      // Needed before the detail is read: the pointer is null for another kind of row, and the
      // detail may be missing.
      ASSERT_TRUE(call && call->call.detail) << c.name;
      const std::string why = c.text ? c.text(locale) : english;
      // The frame around the reason is translated even where the reason is not, so "Broken pipe"
      // still stands in a Japanese or Chinese sentence.
      const std::string shown = in(locale, "assistant.call.failed_detail", {{"error", why}});
      EXPECT_EQ(*call->call.detail, "$ ls\n" + shown) << c.name << " in " << i18n::locale_name(locale);
      if (locale == L::En) {
        EXPECT_EQ(shown, stored) << "in English, what the model read";
      }
      // Translating belongs to drawing the rows. Written back into the items, it would change the
      // conversation's stored result.
      EXPECT_EQ(std::get<part::ToolResult>(chat.items[1].parts[0]).output, stored) << "the model's text stays";
    }
  }
}

// A chat with a session whose queue the test fills, as a session's thread would.
struct Wired {
  // The test holds both outer ends: it puts events in the queue and reads the chat's requests from
  // the receiver. Closing the queue or dropping the receiver plays the session's end.
  TerminalChat chat;
  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>();
  base::Receiver<SessionRequest> requests;

  // Leaves the chat as it is just after a session was started with a message: busy, and
  // session_open set, which here means still opening, since the Opened event clears it.
  Wired() {
    auto [sender, receiver] = base::make_channel<SessionRequest>(base::kUnbounded);
    requests = std::move(receiver);
    chat.session.emplace(std::move(sender), queue);
    chat.session_open = true;
    chat.busy = true;
    chat.session_has_message = true;
  }
  // All events are queued before the one drain, so they are applied in order within a single step.
  // Without a store nothing is read or saved; the returned step names the calls to run now.
  ChatStep post(std::vector<SessionEvent> events, ConversationStore* store = nullptr) {
    for (auto& e : events) queue->post(std::move(e));
    return drain_session(chat, store);
  }
};

// Without a usage the answer counts as one whose tokens were not told, which sets usage_missing
// when the turn ends.
ConversationMessage answer(std::int64_t seq, std::string text, std::optional<TokenUsage> usage = {}) {
  auto m = message(seq, MessageRole::Assistant, {part::Text{std::move(text)}});
  m.usage = usage;
  return m;
}

TEST_F(Chats, TheStepAppliesEveryQueuedEvent) {
  Wired w;
  // The approval and the place to run are set to values the chat must take over from the stored
  // conversation when it opens.
  Conversation stored{.public_id = "conv", .approval = ApprovalMode::Ask, .run_in = RunIn::Terminal};
  w.post({event::Opened{stored, {message(0, MessageRole::User, {part::Text{"hi"}})}, UsageTotals{1, 2, 3, 4}}});
  EXPECT_FALSE(w.chat.session_open);
  EXPECT_EQ(w.chat.approval, ApprovalMode::Ask);
  EXPECT_EQ(w.chat.run_in, RunIn::Terminal);
  EXPECT_EQ(w.chat.usage, (UsageTotals{1, 2, 3, 4}));

  // Two deltas and the stored answer in one tick: the answer is in, the stream empty.
  w.post({event::RequestStarted{}, event::TextDelta{"a"}, event::TextDelta{"b"}, event::MessageAdded{answer(1, "ab")}});
  // The stored answer replaces the streamed text. If the stream were kept, "ab" would be shown
  // twice.
  EXPECT_EQ(w.chat.streaming, "");
  ASSERT_EQ(w.chat.items.size(), 2u);
  // Equal to the count appends, smaller replaces, far beyond appends at the end.
  w.post({event::MessageAdded{answer(2, "two")}, event::MessageAdded{answer(1, "one")},
          event::MessageAdded{answer(40, "far")}});
  // Before this step there are two items. Seq 2 equals the count and is appended, seq 1 replaces
  // "ab" with "one", and seq 40 goes to index 3, so an item's index and its seq may differ.
  ASSERT_EQ(w.chat.items.size(), 4u);
  EXPECT_EQ(std::get<part::Text>(w.chat.items[1].parts[0]).text, "one");
  EXPECT_EQ(w.chat.items[3].seq, 40);

  w.post({event::RetryScheduled{.attempt = 2, .of = 4}});
  EXPECT_EQ(w.chat.notice, ChatNotice(notice::Retrying{2, 4}));
  w.post({event::TextDelta{"again"}});
  EXPECT_FALSE(w.chat.notice) << "text flows again";

  // The approval flag decides between asking and running at once. The status change names a call
  // the chat does not hold, and must not create an entry for it.
  const auto step =
      w.post({event::CallRequested{.id = "ask", .call = {.input = call::ReadTerminal{}}, .needs_approval = true},
              event::CallRequested{.id = "go", .call = {.input = call::ReadTerminal{}}, .needs_approval = false},
              event::CallStatusChanged{.id = "nobody", .status = CallStatus::Ok}});
  EXPECT_EQ(step.run_now, std::vector<std::string>{"go"});
  EXPECT_EQ(w.chat.calls.at("ask").status, CallProgress::Asking);
  EXPECT_EQ(w.chat.calls.at("go").status, CallProgress::Running);
  EXPECT_FALSE(w.chat.calls.contains("nobody"));

  // A command for the terminal waits for a click even when the mode would run it.
  w.chat.run_in = RunIn::Terminal;
  // Both calls leave needs_approval at its default, and still the command asks while the read
  // runs: the place to run outweighs the flag for commands only.
  const auto typed = w.post({event::CallRequested{.id = "cmd", .call = {.input = call::RunCommand{.command = "ls"}}},
                             event::CallRequested{.id = "read", .call = {.input = call::ReadTerminal{}}}});
  EXPECT_EQ(typed.run_now, std::vector<std::string>{"read"});
  EXPECT_EQ(w.chat.calls.at("cmd").status, CallProgress::Asking);

  // The callback refers to this local variable, so it must not be called after the test returns.
  bool stopped = false;
  w.chat.calls.at("go").stop_run = [&] { stopped = true; };
  // The end of the turn calls stop_run and empties the calls. Were the entries dropped without the
  // call, nothing could tell the run to stop any more.
  w.post({event::TurnFinished{TurnEnd::StepLimit}});
  EXPECT_TRUE(stopped) << "a run still held is told to stop";
  EXPECT_TRUE(w.chat.calls.empty());
  EXPECT_FALSE(w.chat.busy);
  EXPECT_EQ(w.chat.notice, ChatNotice(notice::Ended{TurnEnd::StepLimit}));
  EXPECT_TRUE(w.chat.usage_missing) << "no usage came with the answer";
  // A report that comes after the turn's end still counts: it clears the missing mark and sets the
  // context pair, used first and then the window.
  w.post({event::UsageReported{.totals = {5, 5, 0, 0}, .context_used = 10, .context_window = 100}});
  EXPECT_FALSE(w.chat.usage_missing);
  EXPECT_EQ(w.chat.context_usage, (std::pair<std::uint64_t, std::uint64_t>{10, 100}));
}

TEST_F(Chats, AFailureInsteadOfOpeningKeepsTheConversationAndFreesTheChat) {
  // Wired starts while still opening, so this failure arrives in place of Opened. Both flags must
  // fall, or the chat would take no further message.
  Wired w;
  w.chat.items = {message(0, MessageRole::User, {part::Text{"kept"}})};
  w.post({event::TurnFailed{failure::ConversationGone{}}});
  EXPECT_FALSE(w.chat.session_open || w.chat.busy);
  EXPECT_EQ(w.chat.items.size(), 1u);
  EXPECT_EQ(w.chat.notice, ChatNotice(notice::Failure{"This conversation is gone"}));
}

// No chat stays busy: an ended session is let go, and a message then starts a new one.
TEST_F(Chats, AnEndedSessionFreesTheChatAndTheNextMessageStartsAnother) {
  Wired w;
  // Closing the queue and dropping the receiver leave the chat with a session whose two ends are
  // gone.
  w.queue->close();
  w.requests = {};
  // No event tells of the end; the drain has to find it from the closed queue.
  w.post({});
  EXPECT_FALSE(w.chat.session);
  EXPECT_FALSE(w.chat.busy || w.chat.session_open);

  // A second chat, set by hand to an opened session with no turn running, the state in which a
  // message can go into the session.
  Wired open;
  open.chat.busy = false;
  open.chat.session_open = false;
  // Accepting a message makes the chat busy, so the next one is refused until that is cleared,
  // which line by line stands for a finished turn here.
  EXPECT_EQ(accept_message(open.chat, UserRequest{.text = "one"}), SendPath::IntoSession);
  EXPECT_TRUE(std::holds_alternative<request::Message>(*open.requests.try_recv()));
  EXPECT_EQ(accept_message(open.chat, UserRequest{.text = "two"}), SendPath::Refused) << "busy";
  open.chat.busy = false;
  open.requests = {};  // the session's end drops its queue
  // The session object still exists, but its channel has no reader. The failed send must not lose
  // the text: the session is let go and the message waits in pending for the new one.
  EXPECT_EQ(accept_message(open.chat, UserRequest{.text = "three"}), SendPath::StartSession);
  EXPECT_FALSE(open.chat.session);
  EXPECT_EQ(open.chat.pending->text, "three");
}

TEST_F(Chats, ASessionThatOpensWithNothingToSendLeavesTheChatIdle) {
  Wired w;
  w.chat.session_has_message = false;  // the stop during the key read took the message
  // Wired begins busy, so the Opened event itself has to clear that; no later event of a turn
  // would come to do it.
  w.post({event::Opened{Conversation{.public_id = "c"}, {}, {}}});
  EXPECT_TRUE(w.chat.idle());
}

TEST_F(Chats, ATurnsEndReadsTheConversationAgainAndStoresTheChosenRunIn) {
  testsupport::TempDir dir;
  auto store = ConversationStore::open(dir.path() / "assistant.db");
  ASSERT_TRUE(store) << store.error().text();
  Conversation row{.public_id = "p1", .host_label = "h", .title = "", .created_ms = 1, .updated_ms = 1};
  ASSERT_TRUE((*store)->insert_conversation(row));
  // Reads the row from the database each time, so it shows what was stored and not what the chat
  // holds. Loading can fail and can find nothing, hence the two dereferences.
  const auto saved = [&] { return (*(*store)->load_conversation("p1"))->run_in; };

  Wired w;
  w.chat.conversation = row;
  w.chat.run_in = RunIn::Terminal;
  // The chat's run-in is already Terminal here, but run_in_chosen is not set, so it is a default
  // and not the user's choice.
  w.post({event::TurnFinished{}}, store->get());
  EXPECT_EQ(saved(), std::nullopt) << "a run-in not chosen stays out of the store";

  // Changes the title in the store alone; the chat still holds the empty one until the end of a
  // turn reads the conversation again.
  ASSERT_TRUE((*store)->save_messages("p1", {}, TurnUpdate{.updated_ms = 9, .title = "Named"}));
  w.chat.run_in_chosen = true;
  // The first end of the turn cleared busy, so it is set again for a second turn to finish.
  w.chat.busy = true;
  w.post({event::TurnFinished{}}, store->get());
  EXPECT_EQ(w.chat.conversation->title, "Named");
  EXPECT_EQ(saved(), RunIn::Terminal);
}

// The card tells the verdict its call came with: the turn judged the command once, and a
// long one judged again at every drawing would hold up the panel. Each verdict here is not
// what the judge would say of its command, so a card that judged again shows otherwise.
TEST_F(Chats, ACallsCardTellsTheVerdictItsCallCameWith) {
  // The warning does double duty: its text is compared, and whether it is empty says if the row
  // should be marked dangerous.
  struct Case {
    const char* name;
    JudgedCall call;
    AlwaysCandidate always;
    std::string warning;  // empty: not dangerous
    std::string always_label;
    std::optional<std::string> tip;
  };
  const auto run = [](const char* command) { return call::RunCommand{.command = command}; };
  // Going by the command alone, "ls" would give no warning and "rm -rf /srv" would. The verdicts
  // say the opposite, and "cleanup" is a kind that does not occur in the command at all.
  const std::vector<Case> cases{
      {"a plain command kept as opening remote access",
       {.input = run("ls"), .risk = RiskReason::RemoteAccess},
       always::None{},
       "This command may open remote access to the server. Check it before you run it.",
       "",
       std::nullopt},
      {"a deletion kept as harmless, with its kinds",
       {.input = run("rm -rf /srv"), .kinds = std::vector<std::string>{"cleanup", "rm"}},
       always::Command{"rm -rf /srv"},
       "",
       "Run and don’t ask again here about similar commands",
       "Later cleanup / rm commands in this conversation run without asking"},
      {"a harmless file kept as a secret",
       {.input = call::ReadFile{.path = "/etc/hosts"}, .risk = RiskReason::Secrets},
       always::None{},
       "This may read or send secrets such as keys, passwords or logins. Check it before you run it.",
       "",
       std::nullopt},
  };
  for (const auto& c : cases) {
    Wired w;
    const bool command = std::holds_alternative<call::RunCommand>(c.call.input);
    // The message's input repeats the command or path of the judged call, so the card has all it
    // would need to judge again and the test can show that it does not.
    const Json input = command ? Json{{"command", std::get<call::RunCommand>(c.call.input).command}}
                               : Json{{"path", std::get<call::ReadFile>(c.call.input).path}};
    // The message makes the row and the request adds the live state to it; both carry the id "c1"
    // and are applied in one step.
    w.post({event::MessageAdded{
                message(0, MessageRole::Assistant, {tool_call("c1", command ? "run_command" : "read_file", input)})},
            event::CallRequested{.id = "c1", .call = c.call, .always = c.always, .needs_approval = true}});
    const auto rows = build_chat_rows(w.chat);
    ASSERT_EQ(rows.size(), 1u) << c.name;
    // A reference into rows, which therefore has to outlive it.
    const CallRow& row = std::get<row::Call>(rows[0]).call;
    EXPECT_TRUE(row.asking) << c.name;
    EXPECT_EQ(row.dangerous, !c.warning.empty()) << c.name;
    EXPECT_EQ(row.warning, c.warning) << c.name;
    EXPECT_EQ(row.always_label, c.always_label) << c.name;
    EXPECT_EQ(row.tip, c.tip) << c.name;
  }
}

TEST_F(Chats, RememberingACallLetsThroughTheWaitingCallsItCovers) {
  TerminalChat chat;
  // The real judge supplies the kinds here, since the cover depends on them.
  const auto add = [&](std::string id, std::string command, CallProgress status) {
    chat.calls[id] = {
        .always = always::Command{command}, .call = judge_call(call::RunCommand{.command = command}), .status = status};
  };
  add("m", "git log", CallProgress::Asking);
  add("b", "git status", CallProgress::Asking);
  add("a", "git diff", CallProgress::Asking);
  add("r", "git show", CallProgress::Running);
  add("x", "make", CallProgress::Asking);
  // The waiting git calls are covered, but not "m" itself, nor "r", which already runs, nor "x",
  // which is of another kind. They come in id order, "a" first although "b" was added before it.
  EXPECT_EQ(calls_covered_by(chat, "m"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(calls_covered_by(chat, "x"), std::vector<std::string>{});
}

// A rule covers a kind, but a risky call of that kind, or one naming a secret, still waits.
TEST_F(Chats, RememberingACallLeavesTheRiskyCallsItCoversWaiting) {
  TerminalChat chat;
  // The always value is None for all calls here and c1 still covers c3, so the cover follows from
  // the judged call and not from that field.
  const auto add = [&](std::string id, CallInput input) {
    chat.calls[id] = {.always = always::None{}, .call = judge_call(std::move(input)), .status = CallProgress::Asking};
  };
  const auto run = [](std::string command) { return call::RunCommand{.command = std::move(command)}; };
  add("c1", run("git status"));
  add("c2", run("git reset --hard HEAD~3"));
  add("c3", run("git log"));
  add("c4", run("git clean -fdx"));
  add("c5", run("git show HEAD:config/.env"));
  add("f1", call::ReadFile{.path = "/srv/app.conf"});
  add("f2", call::ReadFile{.path = "/srv/app.conf"});
  // All five commands are git commands, but c2 and c4 throw work away and c5 names an .env file,
  // so only c3 goes through. For files the same path covers the second read.
  EXPECT_EQ(calls_covered_by(chat, "c1"), std::vector<std::string>{"c3"});
  EXPECT_EQ(calls_covered_by(chat, "f1"), std::vector<std::string>{"f2"});
}

}  // namespace
}  // namespace korvane::assistant
