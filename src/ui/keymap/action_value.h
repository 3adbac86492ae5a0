#pragma once

#include <memory>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace korvane::ui {

// An action value of any action type. A type provides `std::string_view action_name()
// const` (its full name, static text) and `operator==`. Values are immutable, so copies
// share one payload.
class ActionValue {
 public:
  ActionValue();  // the no-op action

  template <class T>
  explicit ActionValue(T value) : model_(std::make_shared<const Holder<T>>(std::move(value))) {}

  std::string_view name() const { return model_->name(); }
  const std::type_info& type() const { return model_->type(); }

  template <class T>
  const T* get() const {
    return model_->type() == typeid(T) ? &static_cast<const Holder<T>&>(*model_).value : nullptr;
  }

  // Same action type and equal payload.
  bool operator==(const ActionValue& other) const {
    return model_->type() == other.model_->type() && model_->name() == other.model_->name() &&
           model_->equals(*other.model_);
  }

 private:
  struct Model {
    virtual ~Model() = default;
    virtual std::string_view name() const = 0;
    virtual const std::type_info& type() const = 0;
    virtual bool equals(const Model& other) const = 0;
  };
  template <class T>
  struct Holder final : Model {
    explicit Holder(T v) : value(std::move(v)) {}
    std::string_view name() const override { return value.action_name(); }
    const std::type_info& type() const override { return typeid(T); }
    bool equals(const Model& other) const override { return value == static_cast<const Holder<T>&>(other).value; }
    T value;
  };

  std::shared_ptr<const Model> model_;
};

// The framework's no-op action: bound to a keystroke in a context, it frees the keystroke
// there so that the focused view receives it as input.
struct NoAction {
  static constexpr std::string_view kName = "ui::NoAction";
  std::string_view action_name() const { return kName; }
  bool operator==(const NoAction&) const = default;
};

// The kit's dock action that toggles the zoom of the focused dock panel.
struct ToggleDockZoom {
  static constexpr std::string_view kName = "kit::ToggleDockZoom";
  std::string_view action_name() const { return kName; }
  bool operator==(const ToggleDockZoom&) const = default;
};

inline bool is_no_op(const ActionValue& action) {
  return action.get<NoAction>() != nullptr;
}

}  // namespace korvane::ui
