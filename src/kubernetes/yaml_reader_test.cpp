/*
 * Tests the YAML reader in two ways: hand-written YAML against the expected JSON or error, and
 * round trips in which the output of json_to_yaml_text must read back as the value it came from.
 * The round trips go from realistic objects through awkward characters and long keys to random
 * strings. A round-trip failure can therefore come from the writer as well as the reader.
 */
#include "kubernetes/yaml_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "i18n/lookup.h"
#include "kubernetes/yaml.h"

namespace korvane::kubernetes {
namespace {

class KubernetesYamlReaderTest : public ::testing::Test {
 protected:
  // The refusal cases look for parts of the English messages, and the reader's errors follow the
  // interface language.
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

Json read_ok(std::string_view text) {
  auto value = read_yaml_document(text);
  EXPECT_TRUE(value) << text << ": " << (value ? "" : value.error());
  return value.value_or(Json("unreadable"));
}

TEST_F(KubernetesYamlReaderTest, PlainScalarsFollowTheCoreSchema) {
  // Numbers to note: 0123 is decimal 123, not octal 83; 0o17 is 8 + 7 = 15; 0x1F is 16 + 15 = 31.
  // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value. Forms outside the core
  // schema, such as yes, 1_000 and 0b101, stay strings, and a quoted or !!str scalar is a string
  // whatever it looks like.
  const std::pair<std::string_view, Json> cases[] = {
      {"v: null", nullptr},
      {"v: ~", nullptr},
      {"v:", nullptr},
      {"v: NULL", nullptr},
      {"v: true", true},
      {"v: False", false},
      {"v: yes", "yes"},
      {"v: off", "off"},
      {"v: 0123", 123},
      {"v: -17", -17},
      {"v: +5", 5},
      {"v: 0x1F", 31},
      {"v: 0o17", 15},
      {"v: 18446744073709551615", std::uint64_t{18446744073709551615u}},
      {"v: 1e3", 1000.0},
      {"v: .5", 0.5},
      {"v: -2.5E-1", -0.25},
      {"v: 5.", 5.0},
      {"v: 1_000", "1_000"},
      {"v: 0b101", "0b101"},
      {"v: 16Gi", "16Gi"},
      {"v: 2024-05-01", "2024-05-01"},
      {"v: 10.1.0.4", "10.1.0.4"},
      {"v: 'true'", "true"},
      {"v: \"0123\"", "0123"},
      {"v: ''", ""},
      {"v: !!str 42", "42"},
      {"v: !!int 42", 42},
      {"v: ! 42", "42"},
      {"v: |\n  a\n  b\n", "a\nb\n"},
      {"v: >-\n  a\n  b\n", "a b"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read_ok(text), Json({{"v", want}})) << text;
  // Keys stay text, as JSON needs.
  EXPECT_EQ(read_ok("1: one\ntrue: x\n"), Json::parse(R"({"1": "one", "true": "x"})"));
  // A document marker with nothing after it is a document holding null, unlike empty text, which
  // holds no document.
  EXPECT_EQ(read_ok("---\n"), Json(nullptr));
  EXPECT_EQ(read_ok("# head\nb: 1\na: [x, {c: d}]\n...\n"), Json::parse(R"({"b": 1, "a": ["x", {"c": "d"}]})"));
}

TEST_F(KubernetesYamlReaderTest, RefusesWhatHasNoSingleJsonForm) {
  // Each input is paired with a fragment its error must contain. 0x10000000000000000 is 2^64, one
  // more than 64 bits hold. The last three are malformed YAML, where only the reported position is
  // looked for.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "no YAML document"},
      {"# only a comment\n", "no YAML document"},
      {"a: 1\n---\nb: 2\n", "more than one"},
      {"a: &x 1\nb: *x\n", "Anchors"},
      {"a: &x {c: 1}\n", "Anchors"},
      {"base: {c: 1}\nd:\n  <<: {c: 2}\n", "Merge keys"},
      {"a: 1\na: 2\n", "a appears more than once"},
      {"? [a, b]\n: c\n", "single value"},
      {"v: .inf\n", ".inf has no JSON form"},
      {"v: -.Inf\n", "no JSON form"},
      {"v: .NaN\n", "no JSON form"},
      {"v: 0x10000000000000000\n", "no JSON form"},
      {"v: !!int abc\n", "tag:yaml.org,2002:int"},
      {"v: !custom x\n", "!custom"},
      {"v: !!binary aGk=\n", "binary"},
      {"a: [1, 2\n", "line"},
      {"a: b: c\n", "line 1"},
      {"\tx: 1\n", "line 1"},
  };
  for (const auto& [text, part] : cases) {
    const auto value = read_yaml_document(text);
    // Must stop the test here, since the next line reads the error, which exists only on failure.
    ASSERT_FALSE(value) << text;
    EXPECT_NE(value.error().find(part), std::string::npos) << text << ": " << value.error();
  }
  // The 300 brackets are balanced, so the nesting depth is the only reason to refuse this text.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "[";
  EXPECT_FALSE(read_yaml_document(deep + std::string(300, ']')));
}

// What a user's editor starts from must read back as the object it was written from.
TEST_F(KubernetesYamlReaderTest, ReadsBackWhatTheWriterWrote) {
  // Strings that look like other types ("1234", "yes", "0x1F") sit beside real numbers, so a
  // missing quote shows up as a changed type. The integers reach both ends of the 64-bit range,
  // 2^64 - 1 and -2^63, and the roots include bare scalars and a list.
  const Json objects[] = {
      Json::parse(R"({"apiVersion": "apps/v1", "kind": "Deployment",
        "metadata": {"name": "web", "namespace": "shop", "uid": "0a1b", "resourceVersion": "1234",
                     "labels": {"app": "web", "tier": "1", "on": "yes"},
                     "annotations": {"note": "it's: \"quoted\"\n\ttabbed", "empty": "", "kubectl.kubernetes.io/restartedAt": "2026-03-01T08:15:30.250+00:00"}},
        "spec": {"replicas": 3, "paused": false, "selector": {"matchLabels": {"app": "web"}},
                 "template": {"spec": {"containers": [{"name": "app", "image": "nginx:1.25", "args": ["--port", "8080", "-", "- x", "#c", "*a", "&b", "!t", "%d"],
                   "env": [{"name": "RATIO", "value": "0.5"}, {"name": "NONE", "value": null}, {"name": "HEX", "value": "0x1F"}],
                   "resources": {"limits": {"memory": "16Gi", "cpu": "250m"}}}],
                   "tolerations": [], "nodeSelector": {}}}},
        "status": {"ratio": 0.25, "big": 18446744073709551615, "neg": -9223372036854775808, "tiny": 1e-300, "huge": 1e300}})"),
      Json::parse(
          R"([[], {}, [[1, 2], []], "---", "...", "<<", "=", "~", "null", "", " lead", "trail ", "a,b", "[x]", "{y}",
                      "日本語", "\u2028", "\ufeffbom", "\u0085", "a #b", "key:", ": x", "? q", "1:20", "2024-05-01T10:00:00Z", "-.Inf"])"),
      Json("plain"),
      Json(42),
      Json(nullptr),
      Json::parse(R"({"": "empty key", "true": 1, "0123": 2, "a: b": 3})"),
  };
  for (const Json& object : objects) {
    const auto yaml = json_to_yaml_text(object);
    ASSERT_TRUE(yaml);
    EXPECT_EQ(read_ok(*yaml), object) << *yaml;
  }
}

// What a reader refuses raw (C1 controls, U+FFFE, U+FFFF) and keys too long to stand
// implicitly, as values and keys and in every place a key is written.
TEST_F(KubernetesYamlReaderTest, ReadsBackRefusedCharactersAndLongKeys) {
  // U+0080 to U+009F are the C1 controls; U+00A0, the first character after them, checks the edge
  // of that range.
  std::vector<std::string> texts = {"\u0080",  "a\u009Fb", "\u0085",       "\u0086 x", "\uFFFE",
                                    "x\uFFFF", "\u00A0ok", "\u00FF\u0100", "'\u0090'"};
  // YAML limits an implicit key to 1024 characters, so the lengths fall on both sides of that. The
  // added characters shift the edge: for 1023 the last form has 511 + 1 + 511 = 1023 characters
  // but 1024 bytes, as U+0081 takes two in UTF-8.
  for (const std::size_t length : {1000u, 1023u, 1024u, 1025u, 5000u}) {
    texts.push_back(std::string(length, 'k'));
    texts.push_back("'" + std::string(length, 'q'));
    texts.push_back(std::string(length / 2, 'c') + "\u0081" + std::string(length / 2, 'c'));
  }
  for (const std::string& text : texts) {
    // Puts the text as a root key, as the first key inside a list item, as a key under itself, as
    // a key two lists deep, and before empty and null values.
    const Json shapes[] = {
        Json{{text, text}},
        Json::array({Json{{text, 1}, {"other", text}}}),
        Json{{text, Json{{text, Json::array({1, text})}}}},
        Json{{"a", Json::array({Json::array({Json{{text, Json::object()}}})})}},
        Json{{text, Json::array()}, {"b", Json{{text, nullptr}}}},
    };
    for (const Json& value : shapes) {
      const auto yaml = json_to_yaml_text(value);
      ASSERT_TRUE(yaml);
      EXPECT_EQ(read_ok(*yaml), value) << *yaml;
    }
  }
}

// Strings built from the characters that change how a scalar reads, at random.
TEST_F(KubernetesYamlReaderTest, ReadsBackRandomStrings) {
  const std::string_view pieces[] = {"a",   "0",    "1",    ".",   "-",   "+",  ":",      " ",    "#",   "'", "\"",
                                     "\\",  "\n",   "\t",   "e",   "x",   "o",  "_",      "~",    "!",   "&", "*",
                                     "|",   ">",    "%",    "@",   "`",   ",",  "[",      "]",    "{",   "}", "?",
                                     "yes", "null", "true", "inf", "nan", "日", "\u2028", "\x01", "\x7f"};
  // The fixed seed builds the same strings on every run, so a failure can be repeated.
  std::mt19937 random(58);
  Json map = Json::object();
  Json list = Json::array();
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    // Zero to five pieces, so empty strings and repeats occur; the list keeps repeats while the
    // map holds each text once.
    const int length = static_cast<int>(random() % 6);
    for (int j = 0; j < length; ++j) text += pieces[random() % std::size(pieces)];
    list.push_back(text);
    map[text] = text;
  }
  // The same strings are tried as list items, as both keys and values, and as a list two mappings
  // deep.
  for (const Json& value : {list, map, Json{{"nested", {{"in", list}}}}}) {
    const auto yaml = json_to_yaml_text(value);
    ASSERT_TRUE(yaml);
    const auto back = read_yaml_document(*yaml);
    ASSERT_TRUE(back) << back.error();
    // On a mismatch each string is tried alone, so that the failure names one short string and not
    // a text of thousands.
    if (*back == value) continue;
    for (std::size_t i = 0; i < list.size(); ++i)
      ASSERT_EQ(read_ok(json_to_yaml_text(Json::array({list[i]})).value()), Json::array({list[i]}));
    // Reached when every string reads back correctly as a lone list item, which leaves the keys or
    // the surrounding structure as the cause.
    FAIL() << "a whole value read back differently";
  }
}

}  // namespace
}  // namespace korvane::kubernetes
