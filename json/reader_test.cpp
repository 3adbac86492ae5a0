#include "json/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "json/wipe.h"
#include "json/writer.h"
#include "testsupport/comma_locale.h"

namespace korvane::json {
namespace {

using Tree = nlohmann::ordered_json;

Tree read_secret(std::string_view text) {
  Reader reader(text);
  Tree tree = reader.read_secret_tree();
  reader.expect_end();
  return tree;
}

// A number is the nearest finite float: one past the largest float reads as the largest,
// so what is written back is a number again and reads back the same.
TEST(ReadF32Test, ANumberBeyondAFloatIsTheNearestFiniteOne) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  const struct {
    std::string_view text;
    float value;
  } cases[] = {
      {"1e39", kLargest},
      {"-1e39", -kLargest},
      {"1e308", kLargest},
      {"3.4028235e38", kLargest},
      {"3.4028236e38", kLargest},
      {"340282356779733661637539395458142568448", kLargest},
      {"1.54", 1.54f},
      {"14", 14.0f},
      {"-3", -3.0f},
      {"1e-50", 0.0f},
  };
  for (const auto& c : cases) {
    Reader reader(c.text);
    const float read = reader.read_f32();
    EXPECT_EQ(read, c.value) << c.text;
    Writer writer;
    writer.f32(read);
    Reader again(writer.text());
    EXPECT_EQ(again.read_f32(), read) << c.text << " written as " << writer.text();
  }
}

// A program under a German locale (Qt sets the user's at start) reads numbers with a point
// all the same: 1.54 is not 1.
TEST(ReadF32Test, TheLocaleDoesNotChangeANumber) {
  testsupport::CommaLocale comma;
  if (!comma.made()) GTEST_SKIP() << "no German locale could be made: " << comma.why_not();
  ASSERT_TRUE(comma.in_force());
  Reader reader("[1.54, 2.5e3]");
  std::vector<float> read;
  reader.read_elements("an array", [&](std::size_t) { read.push_back(reader.read_f32()); });
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(read, (std::vector<float>{1.54f, 2500.0f}));
}

// The trees a generic parser builds, the records of a secret list among them: strings short
// and long (inside and past a string's own short buffer), every escape, surrogate pairs,
// nesting, numbers of each kind and a repeated key, where the later value wins in the
// earlier place.
TEST(SecretTreeTest, ReadsWhatAGenericParserReads) {
  const std::string long_text(300, 'k');
  for (const std::string& text : std::vector<std::string>{
           R"("")",
           R"("fifteen chars!!")",
           R"("sixteen chars!!!")",
           "\"" + long_text + "\"",
           R"("q\"b\\s\/\b\f\n\r\t\u0001\u00e9\u4e2d\ud83d\ude00 end")",
           "\"raw \xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\"",
           R"({"kind":"secret.password","id":"p","v":[1,0,"abcdefghijklmnop"],"data":{"value":"hunter2"}})",
           R"([{"a":[1,-2,3.5,1e3,true,false,null,{}]},[],[[["deep"]]]])",
           R"({"a":"first","b":1,"a":"second"})",
           " \n\t[ 1 , \"x\" ]\r\n",
       }) {
    EXPECT_EQ(read_secret(text), Tree::parse(text)) << text;
  }
}

TEST(SecretTreeTest, RefusesWhatIsNotJson) {
  for (std::string_view text : {R"("open)", R"("bad \x escape")", "\"\xff\"", R"("\ud800 alone")", R"([1,])",
                                R"({"a":1,})", R"({"a" 1})", R"(["a"] tail)", "\"tab\tinside\""}) {
    EXPECT_THROW(read_secret(text), ReadFailure) << text;
  }
}

void collect_strings(Tree& value, std::vector<std::string*>& out) {
  if (value.is_string()) out.push_back(&value.get_ref<std::string&>());
  if (value.is_structured()) {
    for (auto& item : value) collect_strings(item, out);
  }
}

// The wipe a holder of secrets runs: every string of the tree, short or long, at any depth,
// is zeroed over its whole buffer and emptied; the rest of the tree stays as it was.
TEST(WipeStringsTest, ZeroesEveryStringOfTheTree) {
  Tree tree = read_secret(R"({"value":"hunter2","nested":[{"key":"-----BEGIN a long private key text-----"},)"
                          R"(["x",7,true]],"n":1.5})");
  std::vector<std::string*> strings;
  collect_strings(tree, strings);
  ASSERT_EQ(strings.size(), 3u);
  wipe_strings(tree);
  for (const std::string* text : strings) {
    EXPECT_TRUE(text->empty());
    EXPECT_TRUE(std::all_of(text->data(), text->data() + text->capacity(), [](char c) { return c == '\0'; }));
  }
  EXPECT_EQ(tree, Tree::parse(R"({"value":"","nested":[{"key":""},["",7,true]],"n":1.5})"));
}

}  // namespace
}  // namespace korvane::json
