#pragma once

// One failure with the chain of failures beneath it, for a library's own error type. A
// link's own text leaves the cause out; full_text() joins the chain. `Derived` is the
// library's error (it gives text() for one link), so that the chain hands back its type.

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvane::base {

template <class Derived, class Value>
class ErrorChain {
 public:
  template <class T>
  requires std::is_constructible_v<Value, T> ErrorChain(T value)
      : value_(std::move(value)) {}  // NOLINT: every error value converts
  template <class T>
  requires std::is_constructible_v<Value, T> ErrorChain(T value, Derived cause)
      : value_(std::move(value)), cause_(std::make_shared<const Derived>(std::move(cause))) {}

  const Value& value() const { return value_; }
  const Derived* cause() const { return cause_.get(); }

  std::string full_text() const {
    std::string s = self().text();
    for (const Derived* e = cause(); e != nullptr; e = e->cause()) s += ": " + e->text();
    return s;
  }

  // This link's value when it is a T.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value_);
  }
  // The first link of the chain, from the top, that holds a T.
  template <class T>
  const T* find() const {
    for (const Derived* e = &self(); e != nullptr; e = e->cause())
      if (const T* v = e->template get<T>()) return v;
    return nullptr;
  }

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }

  Value value_;
  std::shared_ptr<const Derived> cause_;
};

}  // namespace korvane::base
