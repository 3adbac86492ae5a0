#include "app/startup/session_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "app/startup/session_file_json.h"
#include "testsupport/temp_dir.h"

namespace korvane::startup {
namespace {

TEST(SessionFileJson, ReadsTheRecordForms) {
  struct Case {
    const char* json;
    std::optional<SessionFile> want;
    const char* error_part;  // a part of the message when it fails
  };
  const Case cases[] = {
      {R"({"path":"a.xsh","text":{"Ok":"body"}})", SessionFile{"a.xsh", std::string("body")}, ""},
      {R"({"text":{"Ok":"body"},"path":"a.xsh"})", SessionFile{"a.xsh", std::string("body")}, ""},
      {R"({"path":"a.xsh","extra":[1,2],"text":{"Err":"missing"}})", SessionFile{"a.xsh", SessionMissing{}}, ""},
      {R"({"path":"a","text":{"Err":{"missing":null}}})", SessionFile{"a", SessionMissing{}}, ""},
      {R"({"path":"a","text":{"Err":{"failed":"Permission denied"}}})",
       SessionFile{"a", SessionFailed{"Permission denied"}}, ""},
      {R"(["a.xsh",{"Ok":"x"}])", SessionFile{"a.xsh", std::string("x")}, ""},
      {R"({})", std::nullopt, "missing field `path`"},
      {R"({"text":{"Ok":"x"}})", std::nullopt, "missing field `path`"},
      {R"({"path":"a"})", std::nullopt, "missing field `text`"},
      {R"({"path":"a","path":"b","text":{"Ok":"x"}})", std::nullopt, "duplicate field `path`"},
      {R"({"path":5,"text":{"Ok":"x"}})", std::nullopt, "invalid type: integer `5`"},
      {R"(["a"])", std::nullopt, "invalid length 1, expected struct SessionFile with 2 elements"},
      {R"(["a",{"Ok":"x"},3])", std::nullopt, "invalid length 3, expected 2 elements in sequence"},
      {R"("a")", std::nullopt, "expected struct SessionFile"},
      {R"({"path":"a","text":"Ok"})", std::nullopt, "invalid type: unit variant, expected newtype variant"},
      {R"({"path":"a","text":{"Maybe":"x"}})", std::nullopt, "unknown variant `Maybe`, expected `Ok` or `Err`"},
      {R"({"path":"a","text":{"Err":"gone"}})", std::nullopt, "unknown variant `gone`, expected `missing` or `failed`"},
      {R"({"path":"a","text":{"Ok":"x","Err":"missing"}})", std::nullopt, "invalid type"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_strict(c.json);
    std::expected<SessionFile, std::string> file =
        parsed ? deserialize_session_file(*parsed) : std::unexpected(parsed.error());
    if (c.want) {
      ASSERT_TRUE(file) << c.json << ": " << file.error();
      EXPECT_EQ(*file, *c.want) << c.json;
    } else {
      ASSERT_FALSE(file) << c.json;
      EXPECT_NE(file.error().find(c.error_part), std::string::npos) << c.json << ": " << file.error();
    }
  }
}

TEST(SessionFileJson, WritesWhatItReads) {
  const SessionFile files[] = {{"a", std::string("x\ny")}, {"b", SessionMissing{}}, {"c", SessionFailed{"no"}}};
  EXPECT_EQ(session_file_to_json(files[0]).dump(), R"({"path":"a","text":{"Ok":"x\ny"}})");
  EXPECT_EQ(session_file_to_json(files[1]).dump(), R"({"path":"b","text":{"Err":"missing"}})");
  EXPECT_EQ(session_file_to_json(files[2]).dump(), R"({"path":"c","text":{"Err":{"failed":"no"}}})");
  for (const auto& f : files) EXPECT_EQ(deserialize_session_file(session_file_to_json(f)), f);
}

TEST(SessionFileRead, TakesOnlyRegularFilesAndNeverWaits) {
  testsupport::TempDir dir;
  const auto text = dir.write("a.xsh", "[CONNECTION]\nHost=srv\n");
  const std::string fifo = (dir.path() / "fifo.xsh").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    SessionOutcome want;
  } cases[] = {
      {text.string(), std::string("[CONNECTION]\nHost=srv\n")},
      {(dir.path() / "none.xsh").string(), SessionMissing{}},
      {fifo, SessionFailed{"not a regular file"}},  // no writer: a blocking open would wait for good
      {"/dev/null", SessionFailed{"not a regular file"}},
      {dir.path().string(), SessionFailed{std::strerror(EISDIR)}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_session_file(c.path).text, c.want) << c.path;
}

}  // namespace
}  // namespace korvane::startup
