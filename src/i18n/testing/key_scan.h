#pragma once

// Finds the translation keys that C++ source text names, so that a test can hold them
// against the English catalog. Recognised forms:
//   1. the first argument of localize(...), plural_key(...) and has_translation(...), and
//      the second argument of translate(...), when it is a plain string literal;
//   2. any other plain string literal shaped like a key (two to five dot-separated
//      segments of a-z, 0-9 and "_") whose first segment is a catalog feature, except
//      file names (a last segment such as json or db), and except literals on a line that
//      carries the comment "// not a translation key".
// plural_key's argument and a form-2 literal may be a counted text's base, which is
// known when base + ".other" is a key. Not recognised: keys built at run time
// ("host.import.title." + kind), prefixed literals (u8"..."), raw strings, comments.

#include <string>
#include <string_view>
#include <vector>

namespace korvane::i18n {

struct KeyUse {
  std::string key;
  int line = 0;
  // True for plural_key's argument and form-2 literals: a counted text's base is fine.
  bool may_be_base = false;
};

std::vector<KeyUse> scan_keys(std::string_view source);

// The plain string literals shaped like the start of a key of a catalog feature, ending in
// a dot ("host.import.title."): the code completes them at run time with a name. The marker
// comment does not exempt them: a completed key is still looked up.
std::vector<std::string> scan_key_prefixes(std::string_view source);

// Every plain string literal shaped like a key, of any feature and file-name-like too
// ("k8s.command.yaml"): whether a catalog key is named anywhere needs no guard against
// literals that only look like keys.
std::vector<std::string> scan_key_literals(std::string_view source);

}  // namespace korvane::i18n
