/*
 * Records the output of a running engine into files in a temporary folder and compares them byte
 * for byte. output() feeds bytes to the transport and waits until they are parsed, start() opens a
 * file and begins a recording, and outcome() waits for the recorder's result. A file is read only
 * after that result or after the session threads have ended, since another thread writes it. The
 * last test checks the file helpers without an engine.
 */
#include "terminal/recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/read_rest.h"
#include "i18n/lookup.h"
#include "terminal/engine.h"
#include "terminal/testing/running_engine_fixture.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/temp_dir.h"
#include "terminal/testing/session_threads.h"
#include "terminal/session_threads.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return base::read_rest(in);
}

class RecordingTest : public testing::RunningEngineTest {
 protected:
  // The engine goes before the folder its recordings are in.
  void TearDown() override {
    // The folder is a member of this class and would be destroyed before the engine of the base
    // class, so the engine is reset here by hand.
    RunningEngineTest::TearDown();
    engine.reset();
  }
  TerminalEngine::RecordingStart start(const std::filesystem::path& path) {
    auto fd = create_recording_file(path);
    EXPECT_TRUE(fd) << fd.error();
    auto started = engine->start_recording(path.string(), std::move(*fd));
    EXPECT_TRUE(started);
    return std::move(*started);
  }
  // Output that the parser has applied by the time this returns.
  void output(std::string bytes) {
    // Each call ends its bytes with a title that was not used before. The parser works in order,
    // so once that title shows, everything ahead of it has been applied.
    static int n = 0;
    std::string tag = "\x1b]0;t" + std::to_string(++n) + "\x07";
    factory->feed(0).send(event::Output{std::move(bytes) + tag});
    ASSERT_TRUE(pump_until(*engine, [&] { return engine->title() == "t" + std::to_string(n); }));
  }
  static RecordingOutcome outcome(TerminalEngine::RecordingStart& s) {
    auto r = s.result.recv_until(std::chrono::steady_clock::now() + 5s);
    EXPECT_TRUE(r) << "no outcome";
    // A timeout becomes an error text, so a comparison with nullopt fails instead of passing for a
    // complete file.
    return r ? *r : RecordingOutcome("no outcome");
  }

  testsupport::TempDir dir{"korvane-recording"};
};

TEST_F(RecordingTest, CompletedLinesAndTheCursorLineAtTheStop) {
  // This line is complete before the recording starts and must not appear in the file.
  output("before\r\n");
  auto rec = start(dir.path() / "a.log");
  EXPECT_EQ(engine->recording_path(), (dir.path() / "a.log").string());
  output("a\r\nb\r\n");
  output(std::string(100, 'w') + "\r\n");  // wraps at 80 columns: one line
  // The colour codes are left out of the transcript, and the unfinished line arrives only through
  // the stop.
  output("\x1b[31mc\x1b[0m");
  engine->stop_recording();
  EXPECT_FALSE(engine->recording_path());
  EXPECT_EQ(outcome(rec), std::nullopt);
  EXPECT_EQ(read_file(dir.path() / "a.log"), "a\r\nb\r\n" + std::string(100, 'w') + "\r\nc\r\n");
}

TEST_F(RecordingTest, ABlankCursorLineAndAFullScreenProgramAddNothing) {
  auto rec = start(dir.path() / "b.log");
  output("kept\r\n   ");
  // The sequence switches to the alternate screen, whose lines are not recorded even when they are
  // completed.
  output("\x1b[?1049hdrawn\r\nby the editor\r\n");
  engine->stop_recording();
  EXPECT_EQ(outcome(rec), std::nullopt);
  EXPECT_EQ(read_file(dir.path() / "b.log"), "kept\r\n");

  // Back on the main screen the cursor is again on the line of three spaces, which the next CR LF
  // completes as an empty line.
  output("\x1b[?1049l");
  auto second = start(dir.path() / "c.log");
  output("\r\n  \t ");
  engine->stop_recording();
  EXPECT_EQ(outcome(second), std::nullopt);
  EXPECT_EQ(read_file(dir.path() / "c.log"), "\r\n") << "the line of spaces, completed, then nothing";
}

TEST_F(RecordingTest, ASecondRecordingEndsTheFirstAndAnOldIdChangesNothing) {
  auto first = start(dir.path() / "1.log");
  // "half" is the cursor's line when the second recording starts. It closes the first file as its
  // final line, and appears again in the second as "half more", because it is completed there.
  output("one\r\nhalf");
  auto second = start(dir.path() / "2.log");
  EXPECT_EQ(second.id, first.id + 1);
  EXPECT_EQ(outcome(first), std::nullopt);
  EXPECT_EQ(read_file(dir.path() / "1.log"), "one\r\nhalf\r\n");
  // A late notice for the first recording carries its old id and must not end the second.
  engine->finish_recording(first.id);
  EXPECT_EQ(engine->recording_path(), (dir.path() / "2.log").string());
  output(" more\r\n");
  engine->begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 5s));
  engine.reset();  // closing the tab
  EXPECT_EQ(outcome(second), std::nullopt);
  EXPECT_EQ(read_file(dir.path() / "2.log"), "half more\r\n");
}

// The recording's thread is one of the session's: once the program's end has waited for
// those, a closed tab's recording has its last lines in its file.
TEST_F(RecordingTest, TheProgramsEndWaitsForTheLastLinesOfAClosedTab) {
  auto rec = start(dir.path() / "end.log");
  output("last\r\nhalf");
  // Nothing calls stop_recording here: closing alone has to bring the cursor's line into the file.
  engine->begin_closing();
  engine.reset();
  ASSERT_TRUE(wait_for_session_threads(10s));
  EXPECT_EQ(read_file(dir.path() / "end.log"), "last\r\nhalf\r\n");
  EXPECT_EQ(outcome(rec), std::nullopt);
}

TEST_F(RecordingTest, AFullDiskStopsTheRecordingButNotTheTerminal) {
  // On Linux this device opens for writing but fails each write with ENOSPC, which is error 28.
  base::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_GE(full.get(), 0);
  auto rec = engine->start_recording("/dev/full", std::move(full));
  ASSERT_TRUE(rec);
  output("line\r\n");
  auto error = outcome(*rec);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("os error 28"), std::string::npos) << *error;
  // The outcome has been received, and finishing by the current id is what clears the path.
  engine->finish_recording(rec->id);
  EXPECT_FALSE(engine->recording_path());
  output("still here\r\n");
  EXPECT_NE(testing::all_text(*engine).find("still here"), std::string::npos);
}

TEST(RecordingFiles, NameAndCreation) {
  std::tm t{};
  // mktime reads these fields as local time, as the file name does, so the expected text doesn't
  // depend on the time zone. Months count from 0, and -1 lets the library decide on daylight
  // saving.
  t.tm_year = 2026 - 1900, t.tm_mon = 0, t.tm_mday = 2, t.tm_hour = 3, t.tm_min = 4, t.tm_sec = 5, t.tm_isdst = -1;
  EXPECT_EQ(recording_file_name(std::chrono::system_clock::from_time_t(std::mktime(&t))),
            "Korvane-20260102-030405.log");
  testsupport::TempDir dir("korvane-recording");
  std::ofstream(dir.path() / "old.log") << "old";
  ASSERT_TRUE(create_recording_file(dir.path() / "old.log"));
  EXPECT_EQ(read_file(dir.path() / "old.log"), "");
  // Opening creates a file but not its parent folder, so this fails with ENOENT, error 2.
  auto missing = create_recording_file(dir.path() / "no" / "such.log");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("os error 2"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace korvane::terminal
