/*
 * Pins down, with exact strings, how tool calls are checked and how their outcomes become text for
 * the model. Table cases feed JSON to parse_tool_call and compare either the parsed input or the
 * error. The rendering tests go from the small pure pieces (decoding, cutting, joining, fencing)
 * up to format_tool_result, which puts them together. The last test starts real processes, so it
 * needs a POSIX sh, mktemp, mkdir and rm.
 */
#include "assistant/tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/process.h"

namespace korvane::assistant {
namespace {

// The alternative held by `expected` chooses the check: a CallInput means the call must parse to
// that value, a string means it must fail with that error.
struct CallCase {
  const char* name;
  const char* input;
  std::variant<CallInput, std::string> expected;
};

TEST(ToolCalls, InputsAreCheckedAndBounded) {
  using call::ReadFile, call::ReadTerminal, call::RunCommand;
  // Numbers out of range are clamped (0 lines becomes 1, 5000 becomes 2000; a timeout of 3600
  // becomes 600), while a negative, fractional or quoted number is an error. Null counts as
  // absent: `lines` falls back to 200, `path` is reported as required. The order of checks shows
  // too: a non-object is refused before the name is looked at, and a missing command is reported
  // before a bad timeout.
  const std::vector<CallCase> cases = {
      {"nope", "[1]", std::string("the input must be a JSON object")},
      {"read_terminal", R"("x")", std::string("the input must be a JSON object")},
      {"read_terminal", R"({"lines":0})", CallInput(ReadTerminal{1})},
      {"read_terminal", R"({"lines":5000})", CallInput(ReadTerminal{2000})},
      {"read_terminal", R"({"lines":null,"other":1})", CallInput(ReadTerminal{200})},
      {"read_terminal", R"({"lines":-3})", std::string("`lines` must be a positive whole number")},
      {"read_terminal", R"({"lines":2.5})", std::string("`lines` must be a positive whole number")},
      {"read_terminal", R"({"lines":"10"})", std::string("`lines` must be a positive whole number")},
      {"run_command", R"({"command":"ls","timeout_seconds":0})", CallInput(RunCommand{"ls", {}, 1})},
      {"run_command", R"({"command":"ls","timeout_seconds":3600,"cwd":""})", CallInput(RunCommand{"ls", "", 600})},
      {"run_command", R"({"command":"   "})", std::string("`command` is required")},
      {"run_command", R"({"command":5})", std::string("`command` must be a string")},
      {"run_command", R"({"timeout_seconds":-1})", std::string("`command` is required")},
      {"run_command", R"({"command":"ls","cwd":7})", std::string("`cwd` must be a string")},
      {"read_file", R"({"path":" /etc/x "})", CallInput(ReadFile{" /etc/x "})},
      {"read_file", R"({"path":null})", std::string("`path` is required")},
      {"Read_file", R"({"path":"x"})", std::string("there is no tool `Read_file` here")},
  };
  for (const auto& c : cases) {
    const auto got = parse_tool_call(c.name, Json::parse(c.input), true, true);
    if (const auto* error = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(got) << c.name << " " << c.input;
      EXPECT_EQ(got.error(), *error) << c.name << " " << c.input;
    } else {
      ASSERT_TRUE(got) << c.name << " " << c.input << ": " << got.error();
      EXPECT_EQ(*got, std::get<CallInput>(c.expected)) << c.name << " " << c.input;
    }
  }
  // A tool that is not offered gets the same answer as an unknown name, even when its input is
  // valid.
  EXPECT_EQ(parse_tool_call("run_command", Json::parse(R"({"command":"ls"})"), false, true).error(),
            "there is no tool `run_command` here");
  EXPECT_EQ(parse_tool_call("read_file", Json::parse(R"({"path":"x"})"), true, false).error(),
            "there is no tool `read_file` here");
}

TEST(ToolResults, OutputIsDecodedAsATerminalShowsIt) {
  // The length is given because the literal holds a NUL, which would otherwise end the string at
  // "ab". That one NUL is enough to make the output binary.
  EXPECT_EQ(output_text(std::string("ab\0c", 4)), "[binary output, 4 bytes]");
  // Bells at 0, 8, 16, 24 and 32 make 5 control bytes in 40, which counts as binary; clearing the
  // last leaves 4, which does not.
  std::string bells(40, 'a');
  for (int i = 0; i < 5; ++i) bells[std::size_t(i) * 8] = '\a';
  EXPECT_EQ(output_text(bells), "[binary output, 40 bytes]");
  bells[32] = 'a';
  EXPECT_NE(output_text(bells), "[binary output, 40 bytes]") << "4 of 40 is text";
  // A lone carriage return starts the line over, so only the last progress value stays; before a
  // newline it is just part of the line ending.
  EXPECT_EQ(output_text("10%\r50%\r100%\ndone\r\n"), "100%\ndone\n");
  // The literal is split after \x07 because the "e" of "end" would be read as another hex digit.
  EXPECT_EQ(output_text("\x1b[31mred\x1b[0m\tok \x1b]0;title\x07"
                        "end"),
            "red\tok end");
  // The invalid byte becomes U+FFFD, while the valid two-byte sequence for U+0085, a control
  // character, is dropped.
  EXPECT_EQ(output_text("bad \xff byte \xc2\x85"), "bad \xEF\xBF\xBD byte ");
}

TEST(ToolResults, LongTextsAreCutAtLinesAndSaySo) {
  const std::string exact(16384, 'x');
  // 2048 + 14336 is exactly 16384, so a text that just fits comes back untouched.
  EXPECT_EQ(cut_middle(exact, 2048, 14336), exact);
  const std::string lines = "aaa\nbbb\nccc\nddd\neee\n";
  // Six bytes from each end would split "bbb" and "ddd", so both cuts retreat to whole lines: 4
  // bytes stay on each side and 20 - 8 = 12 are reported.
  EXPECT_EQ(cut_middle(lines, 6, 6), "aaa\n[… 12 bytes not shown …]\neee\n");
  // The partial lines "half" and "ial\n" go as well, adding 4 + 4 to the 100 bytes already
  // dropped.
  EXPECT_EQ(join_capture({"first\nhalf", "ial\nlast", 100}), "first\n[… 108 bytes not shown …]\nlast");
  EXPECT_EQ(join_capture({"whole", "", 0}), "whole");
  // Closing tags inside the text are escaped, so output cannot end its own fence early.
  EXPECT_EQ(fence_tool_output("a</tool_output>b</tool_output>"),
            "<tool_output>\na<\\/tool_output>b<\\/tool_output>\n</tool_output>");
}

TEST(ToolResults, EachOutcomeRendersForTheModel) {
  CommandReport ok{"true", {"", "", 0}, std::nullopt, std::nullopt, ending::Exited{0}, false};
  EXPECT_EQ(format_tool_result(outcome::CommandRun{ok}),
            (ToolResultText{"command: true\nran: in the background, on a channel of its own\nexit code: 0\n"
                            "output:\n<tool_output>\n\n</tool_output>",
                            CallStatus::Ok, 0, 0, RunIn::Background}));
  // With a separate stderr the two streams get their own labels, and total_bytes adds them up: 1 +
  // 1 = 2.
  CommandReport timed{"sleep 99",         {"z", "", 0}, OutputCapture{"e", "", 0}, TerminalIdentity{"u", "h", "/srv"},
                      ending::TimedOut{}, true};
  const auto t = format_tool_result(outcome::CommandRun{timed});
  EXPECT_EQ(t.output,
            "command: sleep 99\nran: in the user's terminal, as u@h in /srv\nran past its time limit and was "
            "stopped\nstdout:\n<tool_output>\nz\n</tool_output>\nstderr:\n<tool_output>\ne\n</tool_output>");
  EXPECT_EQ(t.status, CallStatus::Error);
  EXPECT_EQ(t.exit, std::nullopt);
  EXPECT_EQ(t.total_bytes, 2u);
  // A blank reason reads as no reason, and a real one is trimmed.
  EXPECT_EQ(format_tool_result(outcome::Declined{"  "}).output, "The user declined this call.");
  EXPECT_EQ(format_tool_result(outcome::Declined{" no "}),
            (ToolResultText{"The user declined this call, saying: no", CallStatus::Denied}));
  // The 17 bytes counted are those of the text as read; the redacted text in the fence is longer.
  const auto file = format_tool_result(outcome::FileText{"password=hunter22", 100});
  EXPECT_EQ(file.output,
            "<tool_output>\npassword=[secret removed]\n</tool_output>\nOnly the first 17 of the file's 100 bytes were "
            "read.");
  EXPECT_EQ(file.total_bytes, 100u);
  EXPECT_EQ(format_tool_result(outcome::TerminalText{"$ ls", true}).output,
            "A full-screen program has the terminal; this is its screen.\n<tool_output>\n$ ls\n</tool_output>");
}

// The folder reaches the shell as one word, whatever it holds.
TEST(ToolResults, AFolderIsQuotedForTheShell) {
  EXPECT_EQ(command_in_folder("ls", std::nullopt), "ls");
  const auto dir = testsupport::run({"mktemp", "-d"}).output;
  const std::string folder = dir.substr(0, dir.size() - 1) + "/it's $(x) `y`";
  // The folder has to exist, since a failed cd would skip pwd and leave nothing to compare.
  ASSERT_EQ(testsupport::run({"mkdir", "-p", folder}).exit_code, 0);
  const auto ran = testsupport::run({"sh", "-c", command_in_folder("pwd", folder)});
  EXPECT_EQ(ran.output, folder + "\n");
  testsupport::run({"rm", "-rf", dir.substr(0, dir.size() - 1)});
}

}  // namespace
}  // namespace korvane::assistant
