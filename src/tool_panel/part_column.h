#pragma once

// A panel's body as a column of parts, each under a key with the values it shows: showing
// a new reading keeps every part whose values are unchanged (with its focus, hover and
// place), makes anew only the parts whose values changed, and drops the rest, instead of
// building the whole tree again.
//
//   body_->show_parts({
//       tool_panel::part("cpu", std::tuple{reading.cpu, folded}, [&] { return cpu_tile(...); }),
//       tool_panel::part("disks", disks, [&] { return disks_tile(disks); }),
//   });
//
// A part's values are all that its widget is made from; `make` runs within show_parts, if
// at all, so it may point at what the panel holds but not at a block's locals.

#include <QWidget>
#include <any>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace korvane::tool_panel {

struct Part {
  std::string key;
  std::any shows;
  bool (*same)(const std::any& a, const std::any& b) = nullptr;
  std::function<QWidget*()> make;
  int stretch = 0;  // the room it takes; with none anywhere the room stays below the parts
};

template <class Values, class Make>
Part part(std::string key, Values shows, Make make, int stretch = 0) {
  Part p;
  p.key = std::move(key);
  p.shows = std::move(shows);
  p.same = [](const std::any& a, const std::any& b) {
    const auto* x = std::any_cast<Values>(&a);
    const auto* y = std::any_cast<Values>(&b);
    return x && y && *x == *y;
  };
  p.make = std::move(make);
  p.stretch = stretch;
  return p;
}

class PartColumn : public QWidget {
 public:
  explicit PartColumn(QWidget* parent = nullptr);
  QVBoxLayout* column() const { return column_; }

  // Shows `parts` in their order. The focus in a part made anew goes to the widget of
  // the same name in it; false when the focus was in the column and found no such widget.
  bool show_parts(std::vector<Part> parts);
  // Makes every part anew at the next show, as after a change of language.
  void forget_parts() { remake_ = true; }
  // The parts' widgets, in order.
  std::vector<QWidget*> part_widgets() const;

 private:
  struct Shown {
    Part part;
    QWidget* widget;
  };
  void place_now();

  QVBoxLayout* column_;
  std::vector<Shown> shown_;
  bool remake_ = false;
};

}  // namespace korvane::tool_panel
