#pragma once

// Memory for passwords, passphrases, key text and key bytes: every buffer these
// types ever used is overwritten before it goes back to the allocator, also the
// old ones left behind when a buffer grows.
//
// - `SecretString`: text. It keeps a NUL after the text, so `c_str()` hands a C
//   library (libssh, libsecret) the text itself instead of a second copy that
//   nobody wipes. Build secret text in it directly (append, push_back) rather than
//   in a std::string that is copied in at the end: a std::string leaves copies of
//   its short or outgrown buffers behind.
// - `SecretBytes`: bytes (key material and what surrounds it).
// - `secure_zero`: for fixed buffers on the stack, such as derived keys.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::base {

// Overwrites memory in a way the compiler may not drop.
void secure_zero(void* data, std::size_t size);

// A block for `count` items of `size` bytes (std::bad_array_new_length when that is more
// than memory can hold), and its return, wiped first. Both are out of line: inlined into a
// vector's insert, GCC 12 pairs a block's size with a stale one and warns of overflows and
// frees that cannot happen.
void* allocate_wiped_block(std::size_t count, std::size_t size);
void free_wiped_block(void* block, std::size_t bytes) noexcept;

// Overwrites a plain string's whole buffer (also the short one inside the object, where
// bytes past the end survive a move) and empties it: for text that reached a std::string
// through an interface that cannot take a SecretString.
inline void wipe_string(std::string& text) {
  secure_zero(text.data(), text.capacity());
  text.clear();
}

// Allocator whose memory is wiped before it is returned. Containers without a
// short-buffer optimisation (std::vector) keep nothing outside it.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the blocks have the default alignment");
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_wiped_block(n, sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_wiped_block(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// A text that holds a secret. The bytes live in one wiped heap buffer followed by a
// NUL (none while empty); nothing is kept inside the object itself.
class SecretString {
 public:
  using value_type = char;

  SecretString() = default;
  explicit SecretString(std::string_view text) { append(text); }
  SecretString(const SecretString&) = default;
  SecretString& operator=(const SecretString& other) {
    if (this != &other) {
      clear();
      append(other.view());
    }
    return *this;
  }
  SecretString(SecretString&& other) noexcept : bytes_(std::move(other.bytes_)) { other.clear(); }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      clear();
      bytes_ = std::move(other.bytes_);
      other.clear();
    }
    return *this;
  }
  ~SecretString() { clear(); }

  std::string_view view() const { return {c_str(), size()}; }
  // The text with a NUL after it, valid until the next change. A NUL inside the
  // text ends it early for whoever reads the C string.
  const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
  char* data() { return bytes_.data(); }
  const char* data() const { return c_str(); }
  bool empty() const { return size() == 0; }
  std::size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }

  // Room for `n` characters, so that building the text moves it no more.
  void reserve(std::size_t n) { bytes_.reserve(n + 1); }
  void push_back(char c) {
    if (bytes_.empty()) bytes_.push_back('\0');
    bytes_.back() = c;
    bytes_.push_back('\0');
  }
  void append(std::string_view text) {
    if (text.empty()) return;
    if (bytes_.empty()) bytes_.push_back('\0');
    bytes_.insert(bytes_.end() - 1, text.begin(), text.end());
  }
  SecretString& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  SecretString& operator+=(char c) {
    push_back(c);
    return *this;
  }
  void clear() {
    secure_zero(bytes_.data(), bytes_.size());
    bytes_.clear();
  }
  bool operator==(const SecretString& other) const { return view() == other.view(); }

 private:
  std::vector<char, WipingAllocator<char>> bytes_;
};

}  // namespace korvane::base
