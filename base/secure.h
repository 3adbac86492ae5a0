#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::base {

// Overwrites memory in a way the compiler may not drop.
void secure_zero(void* data, std::size_t size);

// Allocator whose memory is wiped before it is returned, for passwords and keys.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    secure_zero(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// A text that holds a secret. Its buffer is wiped when freed or reallocated.
// Short-string storage lives inside the object, so the destructor wipes that too.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text) : value_(text.begin(), text.end()) {}
  SecretString(const SecretString&) = default;
  SecretString& operator=(const SecretString&) = default;
  SecretString(SecretString&& other) noexcept : value_(std::move(other.value_)) { other.clear(); }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      clear();
      value_ = std::move(other.value_);
      other.clear();
    }
    return *this;
  }
  ~SecretString() { clear(); }

  std::string_view view() const { return {value_.data(), value_.size()}; }
  bool empty() const { return value_.empty(); }
  std::size_t size() const { return value_.size(); }
  void clear() {
    secure_zero(value_.data(), value_.size());
    value_.clear();
  }
  bool operator==(const SecretString& other) const { return view() == other.view(); }

 private:
  std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> value_;
};

}  // namespace korvane::base
