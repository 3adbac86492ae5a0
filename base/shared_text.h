#pragma once

// An optional text held by one pointer, a fifth of the room of std::optional<std::string> in
// a record of which there may be many; records that hold the same one, such as an owner's or
// a group's name in a folder listing, share one copy. It reads like an optional string and
// compares by value.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace korvane::base {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::nullopt_t) {}
  // Anything a string is made from: a string, a literal.
  template <class Text>
  requires std::constructible_from<std::string, Text&&> SharedText(Text&& text)
      : node_(new Node(std::string(std::forward<Text>(text)))) {}
  SharedText(std::optional<std::string> text) {
    if (text) node_ = new Node(std::move(*text));
  }
  SharedText(const SharedText& other) noexcept : node_(other.node_) {
    if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  SharedText& operator=(SharedText other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~SharedText() { reset(); }

  bool has_value() const { return node_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const std::string& operator*() const { return node_->text; }
  // The last holder frees the text. The count is atomic because rows are often let go on
  // another thread than the one that made them.
  void reset() noexcept {
    if (node_ && node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
    node_ = nullptr;
  }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.node_ == b.node_ || (a.node_ && b.node_ && a.node_->text == b.node_->text);
  }

 private:
  // The count sits beside the text, so that a holder is a single pointer.
  struct Node {
    explicit Node(std::string t) : text(std::move(t)) {}
    std::string text;
    std::atomic<std::uint32_t> refs{1};
  };
  Node* node_ = nullptr;
};

// Hands out one SharedText per distinct text while the records of one listing are made. It
// holds one entry per distinct text and is dropped once the listing is made.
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
