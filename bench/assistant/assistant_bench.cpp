// Saving one turn of 30 steps (a user message, 30 answers with a call each and 30 tool
// results: 61 messages) into a conversation that holds 200, through the session's save,
// and the sqlite3 tool running the same statements in one transaction on the same file; and
// the risk check of the longest command an answer can hold.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/request.h"
#include "assistant/risk.h"
#include "assistant/saving.h"
#include "assistant/store.h"
#include "bench/scratch.h"

namespace {

using namespace korvane::assistant;
using korvane::bench::must;

// The history has 200 + 1 + 2 * 30 = 261 messages, and those at index 200 to 260 are the 61 being
// saved.
constexpr int kStored = 200;
constexpr int kSteps = 30;

class BenchEnv final : public AssistantEnv {
 public:
  // A made-up clock that moves on 1 ms per call, so the times don't depend on when the benchmark
  // runs.
  std::int64_t now_ms() override { return ++now_; }
  std::uint64_t random_u64() override { return 7; }

 private:
  std::int64_t now_ = 1'700'000'000'000;
};

// All the database benchmarks work in this one folder, on the same assistant.db, and main removes
// it after the last of them.
const std::filesystem::path& folder() {
  return korvane::bench::scratch_folder("korvane-assistant-bench");
}
std::filesystem::path db_path() {
  return folder() / "assistant.db";
}

// Everything that varies comes from seq, so the same seq gives the same message in each benchmark.
// A tool result names the call of the message just before it: result 202 answers "c201_0", the id
// that answer 201 gave its call.
ConversationMessage message(std::int64_t seq, MessageRole role) {
  ConversationMessage m{.seq = seq, .role = role, .created_ms = 1'700'000'000'000 + seq};
  switch (role) {
    case MessageRole::User:
      m.parts = {part::Text{"Why does the deploy fail on the second host? It worked yesterday."}};
      break;
    case MessageRole::Assistant:
      m.parts = {part::Text{std::string(240, 'a')},
                 part::ToolCall{.id = "c" + std::to_string(seq) + "_0",
                                .provider_id = "toolu_0123456789",
                                .name = "run_command",
                                .input = Json{{"command", "journalctl -u deploy --no-pager -n 200"}}}};
      m.stop = StopReason::ToolUse;
      m.usage = TokenUsage{12000 + seq, 300, 9000, 200};
      // The answer's text is held a second time in its raw form, so a saved answer carries both
      // its parts and its raw JSON.
      m.raw = RawAnswer{Json::array({Json{{"type", "text"}, {"text", std::string(240, 'a')}}}), "anthropic|x|m"};
      break;
    case MessageRole::ToolResults:
      m.parts = {part::ToolResult{.call_id = "c" + std::to_string(seq - 1) + "_0",
                                  .output = "<tool_output>\n" + std::string(2000, 'l') + "\n</tool_output>",
                                  .exit = 0,
                                  .mode = RunIn::Background}};
      break;
  }
  return m;
}

// Of the indexes 200 to 260, 244 is a multiple of 61 and becomes the user message, the 30 odd ones
// are answers and the other 30 even ones tool results. That is the mix of one whole turn, though
// it doesn't begin with the user message.
MessageRole role_at(int i) {
  if (i % 61 == 0) return MessageRole::User;
  return i % 2 ? MessageRole::Assistant : MessageRole::ToolResults;
}

// The conversation with its 200 stored messages, and the 61 of the turn in memory.
TurnState prepared(const std::shared_ptr<ConversationStore>& store) {
  TurnState state;
  state.env = std::make_shared<BenchEnv>();
  state.store = store;
  state.model = "m";
  state.conversation = Conversation{.public_id = "bench", .host_label = "web-1", .title = "t", .model = "m"};
  for (int i = 0; i < kStored + 1 + 2 * kSteps; ++i) state.history.push_back(message(i, role_at(i)));
  // The library may call a benchmark function several times, and two benchmarks prepare the same
  // file, so the 200 messages are stored only when the conversation isn't there yet. A failed load
  // is treated like a missing conversation and goes on to the insert, whose result is checked.
  if (!store->load_conversation("bench").value_or(std::nullopt)) {
    must(store->insert_conversation(state.conversation).has_value(), "insert the conversation");
    // A view into history, not a copy: history must not grow while the span is in use.
    const std::span<const ConversationMessage> stored(state.history.data(), kStored);
    TurnUpdate update;
    update.updated_ms = 1;
    update.model = "m";
    must(store->save_messages("bench", stored, update).has_value(), "store 200 messages");
  }
  // Tells the session that the first 200 messages are already in the store, which leaves the last
  // 61 to save. This holds on both paths, whether they were stored just now or by an earlier call.
  state.stored_count = kStored;
  state.conversation_stored = true;
  return state;
}

void BM_SaveTurn(benchmark::State& state) {
  auto store = ConversationStore::open(db_path());
  must(store.has_value(), "open the store");
  TurnState turn = prepared(*store);
  EventQueue events;
  for (auto _ : state) {
    // Set back before each save, so that every iteration has the same 61 messages to write,
    // whatever count the save before it left behind.
    turn.stored_count = kStored;
    save_turn(turn, events);
    // An event after the save is taken as a sign that it failed; without this check a save that
    // gave up early would count as a fast one.
    if (events.take()) state.SkipWithError("the save failed");
  }
}
BENCHMARK(BM_SaveTurn)->Unit(benchmark::kMillisecond)->UseRealTime();

// Makes an SQL string literal: a single quote inside the text is doubled, so it's becomes 'it''s'.
// The values are written into the script itself, where a lone quote would end the literal early.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// NULL is written without quotes, so that the column gets SQL's null and not a four-letter string.
std::string optional_number(const std::optional<std::int64_t>& v) {
  return v ? std::to_string(*v) : "NULL";
}

// The save's statements as the tool runs them, with the values written in.
std::string save_script(const TurnState& turn) {
  std::string s =
      "PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON;\nBEGIN DEFERRED;\n"
      "SELECT id FROM conversations WHERE public_id = 'bench';\n";
  for (std::size_t i = kStored; i < turn.history.size(); ++i) {
    const auto& m = turn.history[i];
    // Only answers carry usage; for the other roles this is empty and the four token columns are
    // written as NULL.
    const auto u = m.usage;
    s += "INSERT OR REPLACE INTO messages (conversation_id, seq, role, parts, raw, raw_source, stop, input_tokens, "
         "output_tokens, cache_read_tokens, cache_write_tokens, created_ms) VALUES ((SELECT id FROM conversations "
         "WHERE public_id = 'bench'), " +
         std::to_string(m.seq) + ", " + quoted(std::string(name_of(m.role))) + ", " +
         quoted(parts_to_json_text(m.parts)) + ", " + (m.raw ? quoted(compact_json(m.raw->raw)) : "NULL") + ", " +
         (m.raw ? quoted(m.raw->source) : "NULL") + ", " + (m.stop ? quoted(std::string(name_of(*m.stop))) : "NULL") +
         ", " + optional_number(u ? std::optional(u->input) : std::nullopt) + ", " +
         optional_number(u ? std::optional(u->output) : std::nullopt) + ", " +
         optional_number(u ? std::optional(u->cache_read) : std::nullopt) + ", " +
         optional_number(u ? std::optional(u->cache_write) : std::nullopt) + ", " + std::to_string(m.created_ms) +
         ");\n";
  }
  // NULL IS NOT NULL is false, so the CASE keeps the title: this is the save's statement with no
  // new title given.
  s += "UPDATE conversations SET updated_ms = 5, provider_public_id = NULL, model = 'm', elided_before_seq = NULL, "
       "title = CASE WHEN title_by_user = 0 AND NULL IS NOT NULL THEN NULL ELSE title END WHERE public_id = "
       "'bench';\nCOMMIT;\n";
  return s;
}

// The script finds the conversation by its public id, so prepared must have stored it first. The
// script is built once, before the run is handed over.
void BM_Sqlite3CliSameStatements(benchmark::State& state) {
  auto store = ConversationStore::open(db_path());
  must(store.has_value(), "open the store");
  const TurnState turn = prepared(*store);
  korvane::bench::run_sqlite3(state, folder(), db_path().string(), save_script(turn));
}
// Real time, because the work is done in another process, whose CPU time the benchmark's own
// thread doesn't show.
BENCHMARK(BM_Sqlite3CliSameStatements)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tool's own start and exit, to read the figure above against.
void BM_Sqlite3CliStartOnly(benchmark::State& state) {
  // Reads no table, so it needs no prepared conversation.
  korvane::bench::run_sqlite3(state, folder(), db_path().string(), "SELECT 1;\n");
}
BENCHMARK(BM_Sqlite3CliStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The risk check of one command of 4 MiB, the most an answer holds: a chain of launchers that
// each hand the rest on, and a plain command of many words and segments.
std::string command_of(std::string_view piece, std::string_view end) {
  constexpr std::size_t kAnswer = 4 << 20;
  std::string line;
  line.reserve(kAnswer);
  while (line.size() + piece.size() + end.size() <= kAnswer) line.append(piece);
  // The loop leaves room for the end, so the line never passes 4 MiB. With "screen " and "ls",
  // 599,186 pieces of 7 bytes and the 2 of the end come to exactly 4,194,304; other pieces may
  // stop a few bytes short.
  return line.append(end);
}

// The line is built outside the timed loop, and the byte count uses its real length. DoNotOptimize
// keeps the compiler from dropping a result that nobody reads.
void BM_JudgeCommand4MiB(benchmark::State& state, std::string_view piece, std::string_view end) {
  const std::string line = command_of(piece, end);
  for (auto _ : state) benchmark::DoNotOptimize(judge_command_line(line).risk);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(line.size()));
}
// The three chains need a command at their end for the last launcher to start, here ls; the cases
// after them repeat complete pieces and pass an empty end.
BENCHMARK_CAPTURE(BM_JudgeCommand4MiB, screen_chain, "screen ", "ls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JudgeCommand4MiB, watch_chain, "watch -n 1 ", "ls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JudgeCommand4MiB, env_split_chain, "env -S env ", "ls")->Unit(benchmark::kMillisecond);
// No separator between the pieces, so this is one command with a very long list of words; the next
// case ends each piece with a semicolon and gives a great many short commands instead.
BENCHMARK_CAPTURE(BM_JudgeCommand4MiB, words, "ls -la /var/log ", "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JudgeCommand4MiB, segments, "git status; ", "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JudgeCommand4MiB, file_patterns, "wc -l /srv/*/x?.[ch]; ", "")->Unit(benchmark::kMillisecond);

// Times the same call on pipes and semicolons together, two commands to a piece, and keeps the
// kinds it found instead of the risk.
void BM_CommandKinds4MiB(benchmark::State& state) {
  const std::string line = command_of("git status | tee log; ", "");
  for (auto _ : state) benchmark::DoNotOptimize(judge_command_line(line).kinds);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(line.size()));
}
BENCHMARK(BM_CommandKinds4MiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Comes last, since the benchmarks share the database in this folder.
  std::filesystem::remove_all(folder());
  return 0;
}
