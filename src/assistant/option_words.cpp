/*
 * Sorts a program's words into options and operands by a table of what the program takes, and
 * answers questions about the result. Reading goes left to right, and an option's value may use up
 * the following word. The first word that does not fit the table gives up the whole reading,
 * including what was already read, so callers never see a partial one.
 */
#include "assistant/option_words.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvane::assistant {
namespace {

// How a value may come: Alone takes none, Value needs one, attached or as the next word, and
// Attached takes one only after "=".
enum class LongKind : unsigned char { Alone, Value, Attached };

// The kind of a long option by its name in the table; none when it is not listed.
std::optional<LongKind> long_kind(std::span<const std::string_view> longs, std::string_view name) {
  for (std::string_view entry : longs) {
    if (entry.ends_with('=') || entry.ends_with('?')) {
      if (entry.substr(0, entry.size() - 1) == name) return entry.ends_with('=') ? LongKind::Value : LongKind::Attached;
    } else if (entry == name) {
      return LongKind::Alone;
    }
  }
  return std::nullopt;
}

}  // namespace

// A short option has an empty name and a long one has letter 0, so those two are never compared;
// otherwise asking for a letter alone would match every other short option.
bool ReadWords::has(char letter, std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [&](const OptionWord& o) {
    return (letter != 0 && o.letter == letter) || (!name.empty() && o.name == name);
  });
}

bool ReadWords::any_value_outside(char letter, std::string_view name, std::span<const std::string_view> allowed) const {
  return std::any_of(options.begin(), options.end(), [&](const OptionWord& o) {
    // An option read without a value has an empty one, which counts as outside unless `allowed`
    // lists "".
    const bool named = (letter != 0 && o.letter == letter) || (!name.empty() && o.name == name);
    return named && std::find(allowed.begin(), allowed.end(), o.value) == allowed.end();
  });
}

bool is_one_of(std::string_view word, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool harmless_output(std::string_view path) {
  return std::find(std::begin(kHarmlessOutputs), std::end(kHarmlessOutputs), path) != std::end(kHarmlessOutputs);
}

bool asks_version_or_help(ProgramWords words) {
  static constexpr std::string_view asks[] = {"--version", "-V",       "-v",   "--help", "-h",
                                              "-help",     "-version", "help", "version"};
  // `all_of` holds for no words at all, hence the test for empty.
  return !words.empty() && std::all_of(words.begin(), words.end(), [](const std::string& w) {
    return std::find(std::begin(asks), std::end(asks), w) != std::end(asks);
  });
}

// The result holds views into the strings of `words`, which must outlive it.
std::optional<ReadWords> read_options(const OptionTable& table, ProgramWords words) {
  ReadWords out;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string_view w = words[k];
    const bool dashed = w.size() > 1 && w[0] == '-';
    // Comes before the test for "--": once the first operand has ended the options, a later "--"
    // is an operand itself.
    if (!dashed || (table.first_operand_ends && !out.operands.empty())) {
      out.operands.push_back(w);
      continue;
    }
    if (w == "--") {
      for (++k; k < words.size(); ++k) out.operands.push_back(words[k]);
      break;
    }
    if (w.starts_with("--") || table.single_dash) {
      const std::string_view body = w.substr(w.starts_with("--") ? 2 : 1);
      // Without "=", `eq` is npos and the name is the whole body. Only the first "=" splits, so
      // --a=b=c gives "a" the value "b=c".
      const auto eq = body.find('=');
      const std::string_view name = body.substr(0, eq);
      const auto kind = long_kind(table.longs, name);
      if (!kind) return std::nullopt;
      OptionWord option{.name = name};
      if (eq != std::string_view::npos) {
        if (*kind == LongKind::Alone) return std::nullopt;
        option.value = body.substr(eq + 1);
        option.has_value = true;
      } else if (*kind == LongKind::Value) {
        if (k + 1 >= words.size()) return std::nullopt;
        // The next word is the value even when it starts with a dash, and the loop then steps past
        // it.
        option.value = words[++k];
        option.has_value = true;
      }
      out.options.push_back(option);
      continue;
    }
    // A cluster of short letters; a letter that takes a value takes the rest of the word.
    for (std::size_t i = 1; i < w.size(); ++i) {
      const char c = w[i];
      // "-pabc" gives p the value "abc", and "-p" gives it an empty one; the next word is never
      // used.
      if (table.attached.find(c) != std::string_view::npos) {
        out.options.push_back({.letter = c, .value = w.substr(i + 1), .has_value = true});
        break;
      }
      if (table.values.find(c) != std::string_view::npos) {
        OptionWord option{.letter = c, .has_value = true};
        // With s a flag and o taking a value, "-sofile" reads as s, then o with "file"; "-so"
        // takes the next word.
        if (i + 1 < w.size()) {
          option.value = w.substr(i + 1);
        } else {
          if (k + 1 >= words.size()) return std::nullopt;
          option.value = words[++k];
        }
        out.options.push_back(option);
        break;
      }
      if (table.flags.find(c) == std::string_view::npos) return std::nullopt;
      out.options.push_back({.letter = c});
    }
  }
  return out;
}

}  // namespace korvane::assistant
