/*
 * Checks the query layer without a host: the shell text it builds and the way it decodes replies.
 * The wrapping tests undo the octal escapes to read the script inside the transport line. The
 * decoding tests feed hand-made replies, plain or gzipped, that end in the line the host's trailer
 * would print. Error texts are compared in English, so the fixture sets the locale before each
 * test.
 */
#include "kubernetes/query.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"
#include "kubernetes/testing/gzipped_output.h"

namespace korvane::kubernetes {
namespace {

const std::string kIncomplete =
    "The response is incomplete or exceeds the SSH query limit of 1 MB. Narrow the scope and retry.";

// Gives what the host's trailer prints for a status, including the leading newline that decoding
// takes away again.
std::string exit_line(std::string_view code) {
  return "\n" + std::string(kExitMarker) + std::string(code) + "\n";
}

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

TEST_F(QueryTest, TheTransportLineHoldsOnlyOctalEscapes) {
  const std::string line = transport_line("kubectl --context='it'\\''s' get\n本番");
  const std::string prefix = "sh -c 'printf \"%b\" \"";
  const std::string suffix = "\" | sh'";
  ASSERT_TRUE(line.starts_with(prefix) && line.ends_with(suffix));
  // What lies between the fixed prefix and suffix is the escaped script. It may hold backslashes
  // and octal digits only, so quotes, spaces and newlines have no way to reach the outer shell.
  const std::string body = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
  EXPECT_EQ(body.find_first_not_of("\\01234567"), std::string::npos);
  EXPECT_TRUE(body.starts_with("\\0153\\0165"));  // k u
  EXPECT_NE(body.find("\\0012"), std::string::npos);
  EXPECT_NE(body.find("\\0346"), std::string::npos);  // the first byte of 本
}

TEST_F(QueryTest, OnlyTheFirstKubectlGetsTheTimeout) {
  // Reverses the escaping: each escape is five characters long, so the three digits start at i + 2
  // and the search goes on at i + 5.
  const auto decoded = [](const std::string& line) {
    std::string out;
    for (std::size_t i = line.find("\\0"); i != std::string::npos && i + 4 < line.size(); i = line.find("\\0", i + 5))
      out += static_cast<char>(std::stoi(line.substr(i + 2, 3), nullptr, 8));
    return out;
  };
  const std::string script = decoded(wrap_kubectl_script("kubectl a && kubectl b; kubectl c"));
  EXPECT_NE(script.find("{\nkubectl --request-timeout=8s a && kubectl b; kubectl c\n} 2>&1; code=$?; printf "
                        "'\\n__KORVANE_K8S_EXIT__:%s\\n' \"$code\""),
            std::string::npos)
      << script;
  EXPECT_EQ(decoded(wrap_kubectl_script("echo hi")).find("request-timeout"), std::string::npos);
  const std::string query = decoded(wrap_kubectl_query("kubectl get x"));
  EXPECT_TRUE(query.starts_with("export LC_ALL=C PATH=\"$PATH:/usr/local/bin:/opt/homebrew/bin\"; if command -v gzip"));
  EXPECT_NE(query.find("then printf '__KORVANE_K8S_GZIP__\n'; { { kubectl --request-timeout=8s get x; } 2>&1; "),
            std::string::npos);
  // The timeout is put in before the command is copied into both branches, so the uncompressed one
  // has it too.
  EXPECT_NE(query.find("; } | gzip -1 -c | base64; else { kubectl --request-timeout=8s get x; } 2>&1;"),
            std::string::npos);
}

TEST_F(QueryTest, DecodingPlainOutput) {
  using Result = std::expected<std::string, QueryError>;
  const auto message = [](std::string text) -> Result {
    return std::unexpected(query_error::Message{std::move(text)});
  };
  struct Case {
    std::string raw;
    Result want;
  };
  // Notable rows: spaces around the status are trimmed, while a newline of the output's own is
  // kept. An earlier marker stays part of the text. Empty output with status 2 gives a message
  // that starts with a space. The gzip marker without its newline is taken as plain text, which
  // then has no exit marker.
  const Case cases[] = {
      {"abc" + exit_line("0"), "abc"},
      {"abc\n" + std::string(kExitMarker) + " 0 \n", "abc"},
      {"  keep  \n" + exit_line("0"), "  keep  \n"},
      {"a" + exit_line("1") + "b" + exit_line("0"), "a" + exit_line("1") + "b"},
      {"boom" + exit_line("1"), message("boom (exit 1)")},
      {exit_line("2"), message(" (exit 2)")},
      {"no marker", message(kIncomplete)},
      {"", message(kIncomplete)},
      {"__KORVANE_K8S_GZIP__", message(kIncomplete)},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_query_output(c.raw), c.want) << c.raw;
}

TEST_F(QueryTest, DecodingCompressedOutput) {
  const std::string inner = "{\"名\": \"it's\"}" + exit_line("0");
  EXPECT_EQ(decode_query_output(gzipped_output(inner)), "{\"名\": \"it's\"}");

  std::string cut = gzipped_output(std::string(4000, 'x') + exit_line("0"));
  // Half the text leaves the gzip stream without its end.
  cut.resize(cut.size() / 2);
  EXPECT_EQ(decode_query_output(cut), std::unexpected(QueryError(query_error::Message{kIncomplete})));
  // Bits after the last whole byte are not base64 the host would print.
  EXPECT_EQ(decode_query_output(std::string(kGzipMarkerLine) + "QR=="),
            std::unexpected(QueryError(query_error::Message{kIncomplete})));
  // Invalid at the start, after ASCII, and a sequence cut short after valid ones.
  for (const std::string bad : {"\xff\xfe", "{\"name\": \"web\xff\"}", "{\"名\": \"\xe5\x90\"}"})
    EXPECT_EQ(decode_query_output(gzipped_output(bad + exit_line("0"))),
              std::unexpected(QueryError(query_error::Message{kIncomplete})))
        << bad;
}

TEST_F(QueryTest, TheDecompressedSizeStopsAtSixteenMebibytes) {
  const std::string tail = exit_line("0");
  // The cap counts the exit line too, so the body is shortened by the tail's length to land
  // exactly on the limit. One more letter then tips it over.
  const std::string exact(kMaxDecodedOutput - tail.size(), 'a');
  const auto fits = decode_query_output(gzipped_output(exact + tail));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->size(), exact.size());
  EXPECT_EQ(decode_query_output(gzipped_output(exact + "a" + tail)),
            std::unexpected(QueryError(query_error::TooLarge{})));
  EXPECT_EQ(query_result_text(query_error::TooLarge{}),
            "The resource or query scope is too large. Select a namespace or a more specific resource and retry.");
}

}  // namespace
}  // namespace korvane::kubernetes
