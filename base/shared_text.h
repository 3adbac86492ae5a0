#pragma once

// An optional text held by pointer, a third of the room of std::optional<std::string> in a
// record of which there may be many; records that hold the same one, such as an owner's or
// a group's name in a folder listing, share one copy. It reads like an optional string and
// compares by value.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvane::base {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::nullopt_t) {}
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}
  SharedText(std::optional<std::string> text) {
    if (text) text_ = std::make_shared<const std::string>(std::move(*text));
  }

  bool has_value() const { return text_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const std::string& operator*() const { return *text_; }
  const std::string* operator->() const { return text_.get(); }
  void reset() { text_.reset(); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.text_ == b.text_ || (a.text_ && b.text_ && *a.text_ == *b.text_);
  }

 private:
  std::shared_ptr<const std::string> text_;
};

// One SharedText per distinct text, for the records of one listing; it holds as many
// entries as the listing has distinct texts and goes with the listing's making.
class SharedTexts {
 public:
  SharedText take(std::optional<std::string> text) {
    if (!text) return {};
    if (auto known = known_.find(*text); known != known_.end()) return known->second;
    SharedText shared(std::move(*text));
    known_.emplace(std::string_view(*shared), shared);
    return shared;
  }

 private:
  std::unordered_map<std::string_view, SharedText> known_;  // keys view the shared copies
};

}  // namespace korvane::base
