#include "ui/keymap/keymap.h"

#include <gtest/gtest.h>

namespace korvane::ui {
namespace {

struct Named {
  std::string_view name;
  int payload = 0;
  std::string_view action_name() const { return name; }
  bool operator==(const Named&) const = default;
};

KeyBinding bind(const char* keys, std::string_view action, std::optional<std::string_view> context = {}) {
  auto binding = make_key_binding(keys, ActionValue(Named{action}), context);
  EXPECT_TRUE(binding.has_value()) << keys;
  return *binding;
}

TEST(ContextPredicate, ReadsNamesAndChildPredicates) {
  EXPECT_EQ(parse_context_predicate("Terminal"), (ContextPredicate{"", "Terminal"}));
  EXPECT_EQ(parse_context_predicate("FindFiles > DataTable"), (ContextPredicate{"FindFiles", "DataTable"}));
  for (const char* bad : {"", "terminal", "A >B", "A > ", " > B", "A > B > C", "Find Files"}) {
    EXPECT_FALSE(parse_context_predicate(bad).has_value()) << bad;
  }
  EXPECT_EQ(context_predicate_text(*parse_context_predicate("A > B")), "A > B");
}

TEST(KeyBinding, RefusesBadKeystrokeOrContext) {
  EXPECT_FALSE(make_key_binding("ctrl-", ActionValue{}).has_value());
  EXPECT_FALSE(make_key_binding("ctrl-a", ActionValue{}, "not a context").has_value());
  EXPECT_TRUE(make_key_binding("ctrl-a", ActionValue{}, "Terminal").has_value());
}

TEST(ActionValueEquality, ComparesTypeNameAndPayload) {
  const ActionValue a(Named{"x::A", 1});
  EXPECT_EQ(a, ActionValue(Named{"x::A", 1}));
  EXPECT_NE(a, ActionValue(Named{"x::A", 2}));
  EXPECT_NE(a, ActionValue(Named{"x::B", 1}));
  EXPECT_NE(ActionValue(NoAction{}), ActionValue(ToggleDockZoom{}));
  EXPECT_TRUE(is_no_op(ActionValue{}));
  const auto* const named = a.get<Named>();
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->payload, 1);
  EXPECT_EQ(a.get<NoAction>(), nullptr);
}

TEST(Keymap, NearestContextWinsThenLastBound) {
  Keymap map;
  map.bind({bind("ctrl-a", "global"), bind("ctrl-a", "list", "FileList"),
            bind("ctrl-a", "table", "FileList > DataTable"), bind("ctrl-b", "first"), bind("ctrl-b", "second"),
            bind("ctrl-c", "term", "Terminal"), bind("left", "fold", "Tree")});
  const auto resolve = [&](const char* keys, std::vector<std::string> chain) -> std::string {
    const auto* b = map.resolve(*parse_keystroke(keys), chain);
    return b ? std::string(b->action.name()) : "";
  };
  struct Case {
    const char* keys;
    std::vector<std::string> chain;
    const char* expected;
  };
  const Case cases[] = {
      {"ctrl-a", {}, "global"},
      {"ctrl-a", {"FileList"}, "list"},
      {"ctrl-a", {"DataTable", "FileList"}, "table"},
      {"ctrl-a", {"DataTable", "Panel", "FileList"}, "list"},  // not directly inside
      {"ctrl-a", {"DataTable"}, "global"},
      {"ctrl-b", {"FileList"}, "second"},
      {"ctrl-c", {}, ""},
      {"ctrl-c", {"Other", "Terminal"}, "term"},
      {"left", {"Tree", "Terminal"}, "fold"},
      {"right", {"Tree"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + std::to_string(c.chain.size()));
    EXPECT_EQ(resolve(c.keys, c.chain), c.expected);
  }
}

}  // namespace
}  // namespace korvane::ui
